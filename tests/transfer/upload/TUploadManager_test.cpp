/*
 * Tests the upload manager the page uses to collect items: choosing files through a scripted
 * dialog, adding files by path, from the clipboard or to resume an attachment, passing init
 * options to items added later, and reaching items by index. The fixture clears the scripted
 * dialog and the clipboard around each test so queued choices do not carry over.
 */
#include "transfer/upload/TUploadManager.h"

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/win/Clipboard.h"
#include "platform/win/ScriptedUser.h"
#include "platform/win/Shell.h"
#include "tests/transfer/upload/UploadTestSupport.h"

namespace {

using FB::testing::PageObject;
using FB::testing::TestBrowserHost;
using win::ScriptedUser;

// A plugin with no script object and no event handling, enough for the manager to see a live
// plugin.
struct FakePlugin : FB::PluginCore {
  FB::JSAPIPtr createJSAPI() override { return nullptr; }
  bool HandleEvent(FB::PluginEvent*, FB::PluginEventSource*) override { return false; }
};

class UploadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ScriptedUser::reset(); }
  void TearDown() override {
    ScriptedUser::reset();
    win::Clipboard::reset();
  }

  std::vector<std::uint64_t> indices(const FB::VariantList& list) {
    std::vector<std::uint64_t> out;
    for (const auto& v : list) out.push_back(v.convert_cast<std::uint64_t>());
    return out;
  }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  std::shared_ptr<FakePlugin> plugin = std::make_shared<FakePlugin>();
  std::shared_ptr<TUploadManager> manager = std::make_shared<TUploadManager>(plugin, host);
  uploadtest::Scratch scratch;
};

TEST_F(UploadManagerTest, MembersInRegistrationOrder) {
  EXPECT_EQ(manager->getMemberNames(), (std::vector<std::string>{"init", "browser", "resume_netfolder", "addEmbbedFile",
                                                                  "item", "openLocal", "size", "count"}));
}

TEST_F(UploadManagerTest, BrowserAddsChosenFilesInOrder) {
  // Each browser call consumes one queued selection, so these two serve the next two calls in
  // order.
  ScriptedUser::chooseFiles(ScriptedUser::multiSelection(u"/d", {u"a", u"b"}));
  ScriptedUser::chooseFiles(ScriptedUser::multiSelection(u"/d", {u"c", u"d", u"e"}));
  EXPECT_EQ(indices(manager->browser(std::nullopt)), (std::vector<std::uint64_t>{0, 1}));
  auto options = PageObject::create(host);
  options->set("filter", "Text|*.txt").set("single", "no");
  // Indices continue from the earlier items, and addFile then takes the next one, 5.
  EXPECT_EQ(indices(manager->browser(options)), (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(manager->addFile(u"/d/dropped"), 5u);
  EXPECT_EQ(manager->itemAt(4)->getName(), u"/d/e");
  EXPECT_EQ(manager->getCount(), 6u);
  EXPECT_TRUE(manager->browser(std::nullopt).empty());  // nothing queued: cancelled
}

TEST_F(UploadManagerTest, BrowserWithoutThePluginShowsNothing) {
  ScriptedUser::chooseFiles(ScriptedUser::singleFile(u"/d/a"));
  // With the plugin released, browser returns nothing and never calls the dialog.
  plugin.reset();
  EXPECT_TRUE(manager->browser(std::nullopt).empty());
  EXPECT_TRUE(ScriptedUser::calls().empty());
}

TEST_F(UploadManagerTest, InitReachesOnlyLaterItems) {
  manager->addFile(u"/a");
  auto options = PageObject::create(host);
  options->set("blocksize", 1048576).set("Query", "x").set("netfolder", "false").set("compress", 9);
  manager->init(options);
  manager->addFile(u"/b");
  // Items keep the settings in force when they were added: the first still has block size 0 and
  // netfolder on.
  EXPECT_EQ(manager->itemAt(0)->blockSize(), 0u);
  EXPECT_TRUE(manager->itemAt(0)->netfolder());
  EXPECT_EQ(manager->itemAt(1)->blockSize(), 1048576u);
  EXPECT_FALSE(manager->itemAt(1)->netfolder());
  EXPECT_EQ(manager->itemAt(1)->compression(), 9u);
}

TEST_F(UploadManagerTest, ItemBeforeInitFailsWithErrorOne) {
  manager->addFile(scratch.file("f", "x"));
  // Before init there are no URLs, so start fails at once with error 1.
  manager->itemAt(0)->start();
  EXPECT_EQ(manager->itemAt(0)->getState(), 6);
  EXPECT_EQ(manager->itemAt(0)->getLastErrorNum(), 1);
}

TEST_F(UploadManagerTest, ResumeNetfolderNeedsAllThreeKeys) {
  auto wrongCase = PageObject::create(host);
  wrongCase->set("filename", "/f").set("crc2", "c").set("attachId", "a");
  // The key must be spelled attachID exactly, so attachId is not accepted.
  EXPECT_TRUE(manager->resume_netfolder(wrongCase).empty());
  auto empty = PageObject::create(host);
  empty->set("filename", "/f").set("crc2", "").set("attachID", "a");
  // An empty crc2 counts as missing, as does having no options object at all.
  EXPECT_TRUE(manager->resume_netfolder(empty).empty());
  EXPECT_TRUE(manager->resume_netfolder(std::nullopt).empty());
  EXPECT_EQ(manager->getCount(), 0u);

  auto off = PageObject::create(host);
  off->set("netfolder", false);
  manager->init(off);
  auto good = PageObject::create(host);
  good->set("filename", "/f").set("crc2", "c").set("attachID", "att5");
  EXPECT_EQ(indices(manager->resume_netfolder(good)), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(manager->itemAt(0)->getAttachmentId(), "att5");
  // A resumed item is a netfolder item even after init turned netfolder off for new items.
  EXPECT_TRUE(manager->itemAt(0)->netfolder());
}

TEST_F(UploadManagerTest, AddEmbbedFileOnlyForTheClipboardsFile) {
  const std::u16string path = scratch.file("clip.txt", "c");
  EXPECT_EQ(manager->addEmbbedFile(u""), TUploadManager::kNoItem);
  // A path is added only while it is among the clipboard's files. Otherwise the result is kNoItem.
  EXPECT_EQ(manager->addEmbbedFile(path), TUploadManager::kNoItem);
  win::Clipboard::setFiles({path});
  EXPECT_EQ(manager->addEmbbedFile(path), 0u);
}

TEST_F(UploadManagerTest, ItemAndOpenLocalByIndex) {
  const std::u16string path = scratch.file("o.txt", "o");
  manager->addFile(path);
  EXPECT_EQ(manager->item(0), FB::variant(manager->itemAt(0)));
  // An index past the end gives a null variant.
  EXPECT_TRUE(manager->item(1).is_null());
  win::Shell::recordOnly(true);
  win::Shell::reset();
  EXPECT_TRUE(manager->openLocal(0));
  EXPECT_FALSE(manager->openLocal(1));
  manager->addFile(scratch.missing("gone.txt"));
  EXPECT_FALSE(manager->openLocal(1));  // the shell reports the missing file
  const auto calls = win::Shell::calls();
  win::Shell::recordOnly(false);
  // Only two calls are logged: the one for index 0 and the one for the missing file. The
  // out-of-range index never reaches the shell.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, path);
}

TEST_F(UploadManagerTest, SizeAndCountAgree) {
  for (int i = 0; i < 3; ++i) manager->addFile(u"/x");
  // size and count report the same number of items.
  EXPECT_EQ(manager->getProperty("size"), manager->getProperty("count"));
  EXPECT_EQ(manager->getProperty("size").convert_cast<std::uint64_t>(), 3u);
}

}  // namespace
