/*
 * Drives the capture bridge over capture modules of the tests' own, placed under the capture
 * module's name. Each module's calls are read through testCalls, and what it answers is chosen
 * through testSetResult. The tests check member order, how the nodialog option picks between the
 * two capture exports, that only the latest result can be uploaded, and that the bridge answers
 * empty until its module is placed.
 */
#include "bridges/TSnapdeck.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/bridges/CountingUploader.h"
#include "tests/bridges/ModuleFolder.h"

namespace {

class TSnapdeckTest : public ::testing::Test {
 protected:
  // This may run after the bridge already exists: the bridge binds its exports again on later
  // calls once the file is there.
  void placeModule(const char* built) {
    modules.place(built, QV_SNAPDECK_FILE);
    calls = modules.control<const char*()>(QV_SNAPDECK_FILE, "testCalls");
    setResult = modules.control<void(const char*)>(QV_SNAPDECK_FILE, "testSetResult");
    ASSERT_TRUE(calls && setResult);
  }
  FB::JSObjectPtr options(const std::string& name, FB::variant value) {
    auto page = FB::testing::PageObject::create(host);
    page->set(name, std::move(value));
    return page;
  }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  ModuleFolder modules;
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
  // Declared after modules because it takes modules' plug-in path when the members are initialized
  // in order.
  std::shared_ptr<TSnapdeck> snapdeck = std::make_shared<TSnapdeck>(modules.pluginPath(), uploader);
  const char* (*calls)() = nullptr;
  void (*setResult)(const char*) = nullptr;
};

TEST_F(TSnapdeckTest, MembersInOrder) {
  EXPECT_EQ(snapdeck->getMemberNames(),
            (std::vector<std::string>{"supportCapture", "supportClipboard", "capture", "clipboard", "upload"}));
}

TEST_F(TSnapdeckTest, NoDialogTakesTheFlagsExportOnlyWhenTrue) {
  placeModule(QV_CAPTURE_MODULE);
  // The module writes this path, and capture returns it to the page as text.
  setResult("/tmp/QVC1A2B.tmp.JPG");
  EXPECT_EQ(snapdeck->invoke("capture", {}), FB::variant(std::u16string(u"/tmp/QVC1A2B.tmp.JPG")));
  // Only a nodialog value that converts to true calls goCapture2 with flag 1. A missing key,
  // false, 0 and "no" call goCapture, while "yes" counts as true. Both exports get 260 as the
  // buffer size.
  snapdeck->invoke("capture", {options("other", true)});
  snapdeck->invoke("capture", {options("nodialog", true)});
  for (const FB::variant& no : {FB::variant(false), FB::variant(0), FB::variant("no")})
    snapdeck->invoke("capture", {options("nodialog", no)});
  snapdeck->invoke("capture", {options("nodialog", "yes")});
  EXPECT_STREQ(calls(),
               "goCapture 260;goCapture 260;goCapture2 1 260;goCapture 260;goCapture 260;goCapture 260;"
               "goCapture2 1 260;");
}

TEST_F(TSnapdeckTest, WithoutTheFlagsExportTheDialogShows) {
  // This module is built without goCapture2: nodialog then falls back to goCapture, and capture
  // still works.
  placeModule(QV_CAPTURE_PLAIN_MODULE);
  EXPECT_EQ(snapdeck->getProperty("supportCapture"), FB::variant(true));
  snapdeck->invoke("capture", {options("nodialog", true)});
  EXPECT_STREQ(calls(), "goCapture 260;");
}

TEST_F(TSnapdeckTest, OnlyTheLatestResultIsUploaded) {
  placeModule(QV_CAPTURE_MODULE);
  // The module's UTF-8 bytes reach the page as UTF-16, with the é intact.
  setResult("/tmp/caf\xC3\xA9.png");
  EXPECT_EQ(snapdeck->invoke("clipboard", {}), FB::variant(std::u16string(u"/tmp/caf\u00e9.png")));
  EXPECT_EQ(snapdeck->invoke("upload", {}), FB::variant(FB::VariantList{std::uint64_t{0}}));
  // An empty result replaces the earlier one, so upload then has nothing, and the uploader keeps
  // only the first path.
  setResult("");
  EXPECT_EQ(snapdeck->invoke("clipboard", {}), FB::variant(std::u16string()));
  EXPECT_EQ(snapdeck->invoke("upload", {}), FB::variant(FB::VariantList{}));
  EXPECT_EQ(uploader->added, (std::vector<std::u16string>{u"/tmp/caf\u00e9.png"}));
}

TEST_F(TSnapdeckTest, MissingModuleGivesEmptyResultsUntilItIsPlaced) {
  // With no module yet, the checks are false and every call is empty; once it is placed, the same
  // bridge finds it.
  EXPECT_EQ(snapdeck->getProperty("supportCapture"), FB::variant(false));
  EXPECT_EQ(snapdeck->getProperty("supportClipboard"), FB::variant(false));
  EXPECT_EQ(snapdeck->invoke("capture", {}), FB::variant(std::u16string()));
  EXPECT_EQ(snapdeck->invoke("clipboard", {}), FB::variant(std::u16string()));
  EXPECT_EQ(snapdeck->invoke("upload", {}), FB::variant(FB::VariantList{}));
  placeModule(QV_CAPTURE_MODULE);
  EXPECT_EQ(snapdeck->getProperty("supportCapture"), FB::variant(true));
  EXPECT_EQ(snapdeck->getProperty("supportClipboard"), FB::variant(true));
}

TEST_F(TSnapdeckTest, AssignmentsToTheChecksAreIgnored) {
  // The support checks are read-only: the assignment leaves false, the answer for a missing
  // module.
  snapdeck->setProperty("supportCapture", true);
  EXPECT_EQ(snapdeck->getProperty("supportCapture"), FB::variant(false));
}

}  // namespace
