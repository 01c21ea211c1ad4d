/*
 * Tests the start-up roads of FB::FactoryBase and the order of events that PluginInstance sends to
 * a plugin. The roads are NPAPI module creation and release, and ActiveX class-object requests and
 * unload checks. Plugin records the name of each event and call it receives, and Factory counts
 * its global initialise and deinitialise calls. Each test drives a road and compares those records
 * with the expected counts or sequence.
 */
#include "platform/fb/FactoryBase.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/TestBrowserHost.h"

namespace {

class Plugin : public FB::PluginCore {
 public:
  FB::JSAPIPtr createJSAPI() override { return nullptr; }
  bool HandleEvent(FB::PluginEvent* e, FB::PluginEventSource*) override {
    // AttachedEvent and DetachedEvent are told apart by dynamic_cast. Any other event is recorded
    // as "other", which would break the exact sequence checked below.
    events.push_back(dynamic_cast<FB::AttachedEvent*>(e) ? "attached"
                     : dynamic_cast<FB::DetachedEvent*>(e) ? "detached" : "other");
    return false;
  }
  void onPluginReady() override { events.push_back("ready"); }
  void shutdown() override { events.push_back("shutdown"); }
  std::vector<std::string> events;
};

class Factory : public FB::FactoryBase {
 public:
  FB::PluginCorePtr createPlugin(const std::string&) override { return std::make_shared<Plugin>(); }
  void globalPluginInitialize() override { ++inits; }
  void globalPluginDeinitialize() override { ++deinits; }
  int inits = 0, deinits = 0;
};

TEST(StartRoads, NpapiInitialisesOncePerModuleLifetime) {
  Factory f;
  FB::NpapiModuleRoad::moduleCreated(f);
  FB::NpapiModuleRoad::moduleCreated(f);
  EXPECT_EQ(f.inits, 1);
  FB::NpapiModuleRoad::moduleReleased(f);
  EXPECT_EQ(f.deinits, 0);
  // Two creations need two releases: only the second release deinitialises.
  FB::NpapiModuleRoad::moduleReleased(f);
  EXPECT_EQ(f.deinits, 1);
}

TEST(StartRoads, ActiveXReinitialisesAfterCanUnloadNow) {
  Factory f;
  FB::ActiveXRoad::classObjectRequested(f);
  FB::ActiveXRoad::classObjectRequested(f);
  EXPECT_EQ(f.inits, 1);
  EXPECT_EQ(FB::PluginCore::browserName, "IE");
  // The first canUnloadNow deinitialises. Asking again does not deinitialise a second time, and
  // the next class-object request initialises afresh.
  EXPECT_TRUE(FB::ActiveXRoad::canUnloadNow(f, 0));
  EXPECT_EQ(f.deinits, 1);
  EXPECT_TRUE(FB::ActiveXRoad::canUnloadNow(f, 0));
  EXPECT_EQ(f.deinits, 1);
  FB::ActiveXRoad::classObjectRequested(f);
  EXPECT_EQ(f.inits, 2);
  FB::ActiveXRoad::canUnloadNow(f, 0);
}

TEST(PluginInstance, DrivesTheInstanceRoadInOrder) {
  Factory f;
  auto host = FB::testing::TestBrowserHost::create();
  FB::PluginWindowWin window(42);
  std::shared_ptr<Plugin> plugin;
  {
    FB::PluginInstance instance(f, "NPAPI", host, &window);
    plugin = std::static_pointer_cast<Plugin>(instance.plugin());
    EXPECT_EQ(FB::PluginCore::browserName, "NPAPI");
    EXPECT_EQ(plugin->getWindow(), &window);
  }
  EXPECT_EQ(plugin->events, (std::vector<std::string>{"attached", "ready", "detached", "shutdown"}));
  EXPECT_EQ(plugin->getWindow(), nullptr);
}

}  // namespace
