/*
 * Drives the plug-in's root scripting object through a test browser host the way a page would. It
 * covers member names, read-only properties, properties after the plug-in is gone, factory
 * methods, queued events and clipboard reads. Each test gets a fresh instance from the shared
 * factory, under the "NPAPI" browser name and with no window, and takes the root from that
 * instance. Some child objects are kept on the root and others are made per call, and the tests
 * pin down which.
 */
#include "plugin/QVPluginAPI.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/win/Clipboard.h"
#include "plugin/PluginFactory.h"
#include "plugin/QVPlugin.h"

namespace {

class QVPluginAPITest : public ::testing::Test {
 protected:
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  // Members initialise in declaration order: instance needs host, and root is read from instance,
  // so this order must stay.
  std::unique_ptr<FB::PluginInstance> instance =
      std::make_unique<FB::PluginInstance>(*getFactoryInstance(), "NPAPI", host, nullptr);
  FB::JSAPIPtr root = instance->getRootJSAPI();
};

TEST_F(QVPluginAPITest, AnswersFourteenMembersInOrder) {
  EXPECT_EQ(root->getMemberNames(),
            (std::vector<std::string>{"mycrc", "version", "getHTMLClipboard", "getPathFileClipboard",
                                      "EnableDropFiles", "supportDropFiles", "shutdown", "upload", "download",
                                      "snapDeck", "soundRecord", "videoRecord", "mime", "encode"}));
  EXPECT_EQ(root->getDescription(), "<JSAPI-Auto Javascript Object>");
}

TEST_F(QVPluginAPITest, CodecAndMailObjectsAreNewOnEveryCall) {
  for (const char* method : {"encode", "mime"}) {
    SCOPED_TRACE(method);
    const auto first = root->invoke(method, {}).convert_cast<FB::JSAPIPtr>();
    const auto second = root->invoke(method, {}).convert_cast<FB::JSAPIPtr>();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
  }
  // getVersion is read as a property of the object, not invoked.
  EXPECT_EQ(root->invoke("mime", {}).convert_cast<FB::JSAPIPtr>()->getProperty("getVersion"),
            FB::variant("2.0.1"));
}

TEST_F(QVPluginAPITest, VersionIsReadOnly) {
  EXPECT_EQ(root->getProperty("version"), FB::variant("4.0.5.0"));
  // Setting version is ignored without a throw, and the value stays.
  root->setProperty("version", "5.0");
  EXPECT_EQ(root->getProperty("version"), FB::variant("4.0.5.0"));
}

TEST_F(QVPluginAPITest, DropSwitchReadsOffWithoutAWindow) {
  // Without a plug-in window the drop switch cannot be turned on: the setter is accepted, but both
  // properties still read false.
  root->setProperty("EnableDropFiles", true);
  EXPECT_EQ(root->getProperty("EnableDropFiles"), FB::variant(false));
  EXPECT_EQ(root->getProperty("supportDropFiles"), FB::variant(false));
}

TEST_F(QVPluginAPITest, GonePluginIsInvalidForDropMembersOnly) {
  // Once the instance is gone, the root still answers version and shutdown, but both drop members
  // throw a script error with this exact message.
  instance.reset();
  for (const char* name : {"EnableDropFiles", "supportDropFiles"}) {
    SCOPED_TRACE(name);
    try {
      root->getProperty(name);
      FAIL() << "no script error";
    } catch (const FB::script_error& e) {
      EXPECT_STREQ(e.what(), "The plugin is invalid");
    }
  }
  EXPECT_THROW(root->setProperty("EnableDropFiles", true), FB::script_error);
  EXPECT_EQ(root->getProperty("version"), FB::variant("4.0.5.0"));
  EXPECT_NO_THROW(root->invoke("shutdown", {}));
}

TEST_F(QVPluginAPITest, DropEventsReachThePageLater) {
  auto api = std::static_pointer_cast<QVPluginAPI>(root);
  std::vector<std::string> seen;
  for (const char* name : {"onDropIn", "onDropOut", "onDropMove"}) {
    // The callback records the event name and how many arguments arrived; onDropMove passes its
    // two values.
    api->addEventListener(name, FB::testing::PageObject::function(host, [&seen, name](const FB::VariantList& a) {
                            seen.push_back(std::string(name) + "/" + std::to_string(a.size()));
                            return FB::variant();
                          }));
  }
  api->onDropIn();
  api->onDropMove(5, 6);
  api->onDropOut();
  // Firing only queues the events. Nothing reaches the page until the host runs its queue, and
  // then in firing order.
  EXPECT_TRUE(seen.empty());
  host->runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"onDropIn/0", "onDropMove/2", "onDropOut/0"}));
}

TEST_F(QVPluginAPITest, UploadAdderGoesEmptyWithTheRoot) {
  auto api = std::static_pointer_cast<QVPluginAPI>(root);
  // The adder is held weakly here; once api, root and instance are all released, it expires.
  const auto adder = api->getUploadAddFile();
  EXPECT_FALSE(adder.expired());
  api.reset();
  root.reset();
  instance.reset();
  EXPECT_TRUE(adder.expired());
}

TEST_F(QVPluginAPITest, ReadsTheClipboardThroughItsHelpers) {
  win::Clipboard::reset();
  // The block ends in two zero bytes, and the result "<b>" shows that reading stops at the first
  // zero.
  win::Clipboard::setBlock(win::RegisterClipboardFormatW(u"HTML Format"),
                           {'<', 'b', '>', 0, 0});
  EXPECT_EQ(root->invoke("getHTMLClipboard", {}), FB::variant("<b>"));
  win::Clipboard::setBusy(true);
  // A busy clipboard yields an empty string rather than an error.
  EXPECT_EQ(root->invoke("getHTMLClipboard", {}), FB::variant(""));
  win::Clipboard::reset();
  // With the clipboard reset, the file path helper returns an empty wide string.
  EXPECT_EQ(root->invoke("getPathFileClipboard", {}), FB::variant(std::u16string()));
}

TEST_F(QVPluginAPITest, CaptureBridgeIsKeptUntilShutdownRecordersAreMadePerCall) {
  const auto snapdeck = root->invoke("snapDeck", {}).convert_cast<FB::JSAPIPtr>();
  ASSERT_NE(snapdeck, nullptr);
  // snapDeck is kept on the root, so a second call returns the same object until shutdown; after
  // that a new one is made.
  EXPECT_EQ(root->invoke("snapDeck", {}).convert_cast<FB::JSAPIPtr>(), snapdeck);
  root->invoke("shutdown", {});
  EXPECT_NE(root->invoke("snapDeck", {}).convert_cast<FB::JSAPIPtr>(), snapdeck);
  for (const char* name : {"soundRecord", "videoRecord"}) {
    SCOPED_TRACE(name);
    const auto first = root->invoke(name, {}).convert_cast<FB::JSAPIPtr>();
    ASSERT_NE(first, nullptr);
    // The sound and video recorders are new on each call.
    EXPECT_NE(root->invoke(name, {}).convert_cast<FB::JSAPIPtr>(), first);
  }
}

}  // namespace
