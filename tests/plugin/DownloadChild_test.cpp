// The root object's "download" child: the download manager of the plug-in
// object, with its folder dialog and its setting.
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
#include "platform/win/ScriptedUser.h"
#include "plugin/PluginFactory.h"
#include "plugin/QVPlugin.h"
#include "plugin/QVPluginAPI.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Points the local data folder at a scratch folder before any plug-in
// object reads it.
struct DataHomeOverride {
  explicit DataHomeOverride(const ScratchFolder& scratch) {
    ::setenv("XDG_DATA_HOME", scratch.root().c_str(), 1);
    win::ScriptedUser::reset();
  }
  ~DataHomeOverride() {
    ::unsetenv("XDG_DATA_HOME");
    win::ScriptedUser::reset();
  }
};

class DownloadChildTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  DataHomeOverride dataHome{scratch};
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  std::unique_ptr<FB::PluginInstance> instance =
      std::make_unique<FB::PluginInstance>(*getFactoryInstance(), "NPAPI", host, nullptr);
  FB::JSAPIPtr root = instance->getRootJSAPI();
};

TEST_F(DownloadChildTest, OneManagerWhoseFolderChoiceIsRemembered) {
  const FB::JSAPIPtr manager = root->invoke("download", {}).convert_cast<FB::JSAPIPtr>();
  ASSERT_TRUE(manager);
  EXPECT_EQ(root->invoke("download", {}).convert_cast<FB::JSAPIPtr>(), manager);

  const std::u16string folder = scratch.wide() + u"/";
  win::ScriptedUser::chooseFolder(folder);
  EXPECT_EQ(manager->invoke("createFolder", {u"Save to"}), FB::variant(std::uint64_t(1)));
  EXPECT_EQ(scratch.readFile("QuilvanePlugin.setting"),
            "DownloadLastFolder=" + FB::URI::urlEncode(base::wideToUtf8(folder)) + "\r\n");

  // A later plug-in object opens the dialog on the remembered folder.
  FB::PluginInstance second(*getFactoryInstance(), "NPAPI", host, nullptr);
  const FB::JSAPIPtr next = second.getRootJSAPI()->invoke("download", {}).convert_cast<FB::JSAPIPtr>();
  win::ScriptedUser::acceptSelection();
  EXPECT_EQ(next->invoke("createFolder", {u"Again"}), FB::variant(std::uint64_t(1)));
  const auto calls = win::ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].preselected, folder);
}

// A pipe in place of the settings file would block a reader for ever: the
// manager comes at once, its folder dialog works, and the pipe stays.
TEST_F(DownloadChildTest, ASettingsFileThatIsAPipeHoldsNothingUp) {
  const auto settings = scratch.native("QuilvanePlugin.setting");
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  const FB::JSAPIPtr manager = root->invoke("download", {}).convert_cast<FB::JSAPIPtr>();
  ASSERT_TRUE(manager);
  win::ScriptedUser::chooseFolder(scratch.wide() + u"/");
  EXPECT_EQ(manager->invoke("createFolder", {u"Save to"}), FB::variant(std::uint64_t(1)));
  EXPECT_TRUE(std::filesystem::is_fifo(settings));
}

TEST_F(DownloadChildTest, ShutdownStopsEveryDownload) {
  const FB::JSAPIPtr manager = root->invoke("download", {}).convert_cast<FB::JSAPIPtr>();
  auto options = FB::testing::PageObject::create(host);
  options->set("url", "http://h/f").set("name", "f.bin").set("folder", 0);
  ASSERT_EQ(manager->invoke("add", {FB::JSObjectPtr(options)}), FB::variant(std::uint64_t(1)));
  root->invoke("shutdown", {});
  const FB::JSAPIPtr item = manager->invoke("item", {1}).convert_cast<FB::JSAPIPtr>();
  EXPECT_EQ(item->getProperty("state"), FB::variant(7));
}

TEST_F(DownloadChildTest, GonePluginObjectGivesNoFolder) {
  const FB::JSAPIPtr manager = root->invoke("download", {}).convert_cast<FB::JSAPIPtr>();
  instance.reset();
  win::ScriptedUser::chooseFolder(scratch.wide() + u"/");
  EXPECT_EQ(manager->invoke("createFolder", {u"t"}), FB::variant(std::uint64_t(0)));
  EXPECT_TRUE(win::ScriptedUser::calls().empty());
}

}  // namespace
