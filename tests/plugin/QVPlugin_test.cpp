/*
 * Tests how the plug-in attaches to its window and how the shared factory handles OLE
 * initialisation, on top of the in-memory window table and OLE state, both reset before each test.
 * Windows are built with one fixed class name, and transparency is read back from the extended
 * style. Attaching under the "NPAPI" browser name marks the plug-in window and its parent
 * transparent and has the parent repaint the plug-in's area.
 */
#include "plugin/QVPlugin.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/win/Ole.h"
#include "platform/win/WindowTable.h"
#include "plugin/PluginFactory.h"
#include "plugin/QVPluginAPI.h"

namespace {

class QVPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::WindowTable::reset();
    win::Ole::reset();
  }
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
};

win::HWND makeWindow(win::HWND parent) {
  win::WindowTable::Spec spec;
  spec.parent = parent;
  spec.className = u"QVPluginWindow";
  return win::WindowTable::create(spec);
}

// True when WS_EX_TRANSPARENT is set in the extended style, whatever the other bits are.
bool transparent(win::HWND h) {
  return (win::GetWindowLongW(h, win::GWL_EXSTYLE) & win::WS_EX_TRANSPARENT) != 0;
}

TEST_F(QVPluginTest, AttachMakesParentTransparentOnlyUnderNpapi) {
  const struct {
    const char* browser;
    bool parentTransparent;
  } cases[] = {{"NPAPI", true}, {"IE", false}, {"", false}, {"NPAPIx", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.browser);
    // Each row gets a fresh parent and child, since the table is reset only in SetUp.
    const win::HWND parent = makeWindow(win::GetDesktopWindow());
    const win::HWND child = makeWindow(parent);
    FB::PluginWindowWin window(child);
    // The position {10, 20, 110, 220} shows up in the parent's invalidation as {20, 10, 220, 110}:
    // each pair comes back swapped, so setWindowPosition and RECT order their fields differently.
    window.setWindowPosition({10, 20, 110, 220});
    {
      FB::PluginInstance instance(*getFactoryInstance(), c.browser, host, &window);
      // The plug-in window turns transparent under every browser name; only the parent depends on
      // the name.
      EXPECT_TRUE(transparent(child));
      EXPECT_EQ(transparent(parent), c.parentTransparent);
      // By the time the constructor returns, there is one invalidation of the plug-in window, one
      // of the parent with erase set, and one update of the parent.
      EXPECT_EQ(window.invalidationCount(), 1);
      const auto inv = win::WindowTable::invalidations(parent);
      ASSERT_EQ(inv.size(), 1u);
      EXPECT_EQ(*inv[0].rect, (win::RECT{20, 10, 220, 110}));
      EXPECT_TRUE(inv[0].erase);
      EXPECT_EQ(win::WindowTable::updateCount(parent), 1);
      EXPECT_TRUE(window.callsOldWinProc());
    }
  }
}

TEST_F(QVPluginTest, WindowWithoutHandleChangesNothing) {
  // With handle 0, attach changes nothing: there is no invalidation, and
  // setPluginWindowTransparent reports false.
  FB::PluginWindowWin window(0);
  FB::PluginInstance instance(*getFactoryInstance(), "NPAPI", host, &window);
  EXPECT_EQ(window.invalidationCount(), 0);
  EXPECT_FALSE(setPluginWindowTransparent(&window));
}

TEST_F(QVPluginTest, RefreshIsHandledMouseIsNot) {
  const win::HWND h = makeWindow(win::GetDesktopWindow());
  FB::PluginWindowlessWin window(h);
  FB::PluginInstance instance(*getFactoryInstance(), "NPAPI", host, &window);
  FB::RefreshEvent refresh;
  FB::MouseDownEvent down;
  FB::MouseMoveEvent move;
  // The windowless window reports refresh events as handled and mouse events as not handled.
  EXPECT_TRUE(window.SendEvent(&refresh));
  EXPECT_FALSE(window.SendEvent(&down));
  EXPECT_FALSE(window.SendEvent(&move));
  // getPluginWindowHandle gives back the handle the windowless window was built with.
  EXPECT_EQ(getPluginWindowHandle(&window), h);
}

TEST_F(QVPluginTest, TwoInstancesShareOneFactoryAndOneOleInitialisation) {
  EXPECT_EQ(getFactoryInstance(), getFactoryInstance());
  auto& factory = *getFactoryInstance();
  // The module is reported created twice and two instances are alive, yet OLE is initialised once;
  // the count reaches 0 only after both releases.
  FB::NpapiModuleRoad::moduleCreated(factory);
  FB::NpapiModuleRoad::moduleCreated(factory);
  {
    FB::PluginInstance a(factory, "NPAPI", host, nullptr);
    FB::PluginInstance b(factory, "NPAPI", host, nullptr);
    EXPECT_NE(a.plugin(), b.plugin());
    EXPECT_NE(a.getRootJSAPI(), b.getRootJSAPI());
    EXPECT_EQ(a.getRootJSAPI(), a.getRootJSAPI());
    EXPECT_EQ(win::Ole::initCount(), 1);
  }
  FB::NpapiModuleRoad::moduleReleased(factory);
  FB::NpapiModuleRoad::moduleReleased(factory);
  EXPECT_EQ(win::Ole::initCount(), 0);
}

TEST_F(QVPluginTest, ActiveXRoadInitialisesAgainAfterUnload) {
  auto& factory = *getFactoryInstance();
  // Requesting the class object initialises OLE and sets the browser name. canUnloadNow(factory,
  // 0) brings the count back to 0, and a new request initialises OLE again.
  FB::ActiveXRoad::classObjectRequested(factory);
  EXPECT_EQ(win::Ole::initCount(), 1);
  EXPECT_EQ(FB::PluginCore::browserName, "IE");
  FB::ActiveXRoad::canUnloadNow(factory, 0);
  EXPECT_EQ(win::Ole::initCount(), 0);
  FB::ActiveXRoad::classObjectRequested(factory);
  EXPECT_EQ(win::Ole::initCount(), 1);
  // Balances the second request, so the test ends with the count at 0.
  FB::ActiveXRoad::canUnloadNow(factory, 0);
}

TEST_F(QVPluginTest, DestroyingThePluginReleasesRetainedObjects) {
  {
    FB::PluginInstance instance(*getFactoryInstance(), "NPAPI", host, nullptr);
    auto plugin = std::static_pointer_cast<QVPlugin>(instance.plugin());
    EXPECT_EQ(plugin->dropSink, nullptr);  // no script has asked for the root yet
    // Asking for the root creates the drop sink as a side effect.
    instance.getRootJSAPI();
    EXPECT_NE(plugin->dropSink, nullptr);
  }
  // Destroying the instance makes the host release its retained objects once.
  EXPECT_EQ(host->releaseRetainedObjectsCount(), 1);
}

}  // namespace
