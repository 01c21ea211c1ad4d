/*
 * Exercises the download manager against a fake plug-in link and a test browser host, checking how
 * items and folders are numbered, how target paths are built, how options are read and how inline
 * content is written. Each test gets a fresh fixture: a scratch folder with tmp, chosen and other
 * subfolders, a temp-directory override pointing at tmp, a settings file in the scratch folder,
 * and a manager built from the link and the host. Option objects are PageObjects on the same host.
 * Folder dialogs are answered from the link's queue, and the link counts setting writes so tests
 * can see when the last folder is stored.
 */
#include "transfer/download/TDownloadManager.h"

#include <deque>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
#include "helpers/SettingsStore.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using FB::testing::PageObject;

namespace {

// The plug-in object as the manager sees it: its settings in a real store,
// its folder dialog answered from a queue.
class FakePluginLink : public TDownloadPluginLink {
 public:
  explicit FakePluginLink(std::string settingsPath) : settings(std::move(settingsPath)) {}
  // Tests clear this to act as if the plug-in has gone away.
  bool isAlive() const override { return alive; }
  std::string getSetting(const std::string& key) override { return settings.getSetting(key); }
  void setSetting(const std::string& key, const std::string& value) override {
    // Counts every call, so tests can tell whether choosing the same folder again writes the
    // setting a second time.
    ++sets;
    settings.setSetting(key, value);
  }
  std::u16string browseForFolder(const std::u16string& title, const std::u16string& initial) override {
    // Each dialog's title and starting folder are kept so tests can check where the dialog opened.
    titles.push_back(title);
    initials.push_back(initial);
    // With no queued answer the dialog behaves as if cancelled and returns no folder.
    if (answers.empty()) return u"";
    std::u16string answer = answers.front();
    answers.pop_front();
    return answer;
  }

  bool alive = true;
  SettingsStore settings;
  int sets = 0;
  std::deque<std::u16string> answers;
  std::vector<std::u16string> titles, initials;
};

class DownloadManagerTest : public ::testing::Test {
 protected:
  // The override is built from the tmp path before the body creates that directory; scratch is
  // declared before tmp, so it already exists here.
  DownloadManagerTest() : tmp(scratch.native("tmp")) {
    fs::create_directory(scratch.native("tmp"));
    fs::create_directory(scratch.native("chosen"));
    fs::create_directory(scratch.native("other"));
  }

  // Drains queued host work while the manager, link and callbacks are still alive.
  void TearDown() override { host->runUntilIdle(); }

  std::shared_ptr<PageObject> options() { return PageObject::create(host); }
  // shared_from_this needs the object to be owned by a shared_ptr, so pass only objects made by
  // options().
  std::uint64_t add(PageObject& o) { return manager->add(o.shared_from_this()); }
  // Folder paths end in a slash, so a target path is simply the folder followed by the name.
  std::u16string chosen(const char* name) const { return scratch.wide(name) + u"/"; }

  // Declaration order is load-bearing: tmp needs scratch, link needs scratch, and manager needs
  // both link and host.
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  ScratchFolder scratch;
  TempDirOverride tmp;
  std::shared_ptr<FakePluginLink> link =
      std::make_shared<FakePluginLink>(scratch.native("QuilvanePlugin.setting").string());
  std::shared_ptr<TDownloadManager> manager = std::make_shared<TDownloadManager>(link, host);
};

TEST_F(DownloadManagerTest, MembersInPageOrder) {
  EXPECT_EQ(manager->getMemberNames(), (std::vector<std::string>{"init", "createFolder", "add", "item", "size", "count"}));
}

TEST_F(DownloadManagerTest, AddNeedsAUrlOrContent) {
  // Zero means refused; accepted items are numbered from 1.
  EXPECT_EQ(manager->add(nullptr), 0u);
  EXPECT_EQ(add(*options()), 0u);
  auto both = options();
  // With both url and content set, the item keeps the url and stays Idle instead of being written
  // at once as a content item.
  both->set("url", "http://h/f").set("content", "text").set("name", "f.txt");
  EXPECT_EQ(add(*both), 1u);
  EXPECT_EQ(manager->itemAt(1)->url(), "http://h/f");
  EXPECT_EQ(manager->itemAt(1)->getState(), TDownloadItem::Idle);
}

// A wrong call throws the framework's script error before the member runs,
// as on every other object: "add" without its option object included.  A
// null option object is an object naming nothing to download.
TEST_F(DownloadManagerTest, WrongCallsThrowTheFrameworksError) {
  const struct {
    const char* member;
    FB::VariantList args;
    const char* error;
  } cases[] = {
      {"add", {}, "Invalid argument count"},
      {"add", {FB::variant(FB::JSObjectPtr(options())), FB::variant(1)}, "Invalid argument count"},
      {"add", {FB::variant("http://h/f")}, "Invalid argument 1: value is not a page object"},
      {"item", {}, "Invalid argument count"},
      {"createFolder", {}, "Invalid argument count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " with " + std::to_string(c.args.size()) + " arguments");
    // Every case must throw script_error; reaching ADD_FAILURE means invoke returned normally.
    try {
      manager->invoke(c.member, c.args);
      ADD_FAILURE() << "no error";
    } catch (const FB::script_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // createFolder without its argument must fail before any dialog opens.
  EXPECT_TRUE(link->titles.empty());
  // A null option object passes the argument check but names nothing, so add returns 0 and the
  // list stays empty.
  EXPECT_EQ(manager->invoke("add", {FB::variant(FB::null_type{})}), FB::variant(std::uint64_t{0}));
  EXPECT_EQ(manager->getCount(), 0u);
}

TEST_F(DownloadManagerTest, FailedAddGivesItsNumberToTheNextOne) {
  link->answers = {chosen("chosen"), chosen("other")};
  // Two different answers produce folders 1 and 2.
  ASSERT_EQ(manager->createFolder(u"t"), 1u);
  ASSERT_EQ(manager->createFolder(u"t"), 2u);
  auto bad = options();
  bad->set("url", "http://h/f").set("folder", 3).set("name", "f");
  // Folder 3 was never created, so the add is refused, and the refusal uses up no item number.
  EXPECT_EQ(add(*bad), 0u);
  auto good = options();
  good->set("url", "http://h/f").set("folder", 2).set("name", "f");
  EXPECT_EQ(add(*good), 1u);
  // The item's target is folder 2's path plus the name.
  EXPECT_EQ(manager->itemAt(1)->targetPath(), chosen("other") + u"f");
  EXPECT_EQ(manager->getCount(), 1u);
}

// Every item with no folder option shares folder 0, one folder created under the overridden tmp
// with the prefix qvd.
TEST_F(DownloadManagerTest, FolderZeroIsOneTemporaryFolder) {
  auto a = options();
  a->set("url", "http://h/a").set("name", "a");
  auto b = options();
  b->set("url", "http://h/b").set("name", "b");
  ASSERT_EQ(add(*a), 1u);
  ASSERT_EQ(add(*b), 2u);
  const std::u16string folder = manager->itemAt(1)->targetFolder();
  EXPECT_EQ(folder, manager->itemAt(2)->targetFolder());
  EXPECT_EQ(folder.substr(0, scratch.wide("tmp/qvd").size()), scratch.wide("tmp/qvd"));
  EXPECT_TRUE(fs::is_directory(base::wideToUtf8(folder)));
}

TEST_F(DownloadManagerTest, TargetNamesAreSingleSafeLevels) {
  struct Case {
    const char16_t* subfolder;
    const char16_t* name;
    const char16_t* target;  // relative to the temporary folder
  };
  // Slashes, backslashes and colons become underscores; a whole "." or ".." component becomes the
  // same number of underscores; a name ending in .qvtmp gets .1 appended so it cannot collide with
  // another item's temporary file, while .qvtmp.zip is left alone.
  const Case cases[] = {
      {u"a/b:c", u"x\\y.txt", u"a_b_c/x_y.txt"},
      {u"", u"f.qvtmp", u"f.qvtmp.1"},
      {u"", u"f.qvtmp.zip", u"f.qvtmp.zip"},
      {u"..", u"..", u"__/__"},
      {u".", u"../../etc/passwd", u"_/.._.._etc_passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::wideToUtf8(c.name));
    auto o = options();
    o->set("url", "http://h/f").set("subfolder", std::u16string(c.subfolder)).set("name", std::u16string(c.name));
    const std::uint64_t number = add(*o);
    ASSERT_NE(number, 0u);
    const auto item = manager->itemAt(number);
    EXPECT_EQ(item->targetPath(), manager->getFolder(0) + c.target);
    EXPECT_EQ(item->tempPath(), item->targetPath() + u".qvtmp");
    // The page still sees the name it passed, not the cleaned one.
    EXPECT_EQ(item->getName(), c.name);
  }
}

// Only an extracting item may leave the name out.
TEST_F(DownloadManagerTest, EmptyNameIsRefusedUnlessExtracting) {
  auto plain = options();
  plain->set("url", "http://h/f");
  EXPECT_EQ(add(*plain), 0u);
  auto unzip = options();
  unzip->set("url", "http://h/f").set("unzip", "yes");
  EXPECT_EQ(add(*unzip), 1u);
}

TEST_F(DownloadManagerTest, CharsetRule) {
  struct Case {
    FB::variant unzip;
    const char* charset;
    const char* expected;
  };
  // With unzip true and no charset the default gb18030 is used; an unzip value of "t" keeps the
  // given charset; with unzip false or absent the charset is always dropped.
  const Case cases[] = {
      {true, "", "gb18030"}, {"t", "utf-8", "utf-8"}, {false, "utf-8", ""}, {FB::variant(), "gbk", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    auto o = options();
    o->set("url", "http://h/f").set("name", "n").set("charset", c.charset);
    // An empty variant means the unzip option is left unset rather than set to an empty value.
    if (!c.unzip.empty()) o->set("unzip", c.unzip);
    const std::uint64_t number = add(*o);
    EXPECT_EQ(manager->itemAt(number)->charset(), c.expected);
  }
}

// init defaults are copied into items at add time, so item 1, added before init, keeps blocksize 0
// and no notify callback; the unknown key is accepted without error.
TEST_F(DownloadManagerTest, ItemsCopyTheDefaultsOfInit) {
  int called = 0;
  auto notify = PageObject::function(host, [&](const FB::VariantList&) { return ++called, FB::variant(); });
  auto settings = options();
  settings->set("blocksize", 65536).set("notify", FB::JSObjectPtr(notify)).set("ignored", 1);
  auto before = options();
  before->set("url", "http://h/f").set("name", "a");
  ASSERT_EQ(add(*before), 1u);
  manager->init(settings);
  auto after = options();
  after->set("url", "http://h/f").set("name", "b");
  ASSERT_EQ(add(*after), 2u);
  EXPECT_EQ(manager->itemAt(1)->blockSize(), 0u);
  EXPECT_EQ(manager->itemAt(2)->blockSize(), 65536u);
  manager->itemAt(1)->start();
  manager->itemAt(2)->start();
  // Letting the host run delivers the start results; only item 2 has a callback, and it is called
  // once.
  host->runUntilIdle();
  EXPECT_EQ(called, 1);  // only the later item reports, and only its failure
}

TEST_F(DownloadManagerTest, SameFolderTwiceKeepsItsNumberAndWritesTheSettingOnce) {
  link->answers = {chosen("chosen"), chosen("chosen"), chosen("other")};
  EXPECT_EQ(manager->createFolder(u"Pick"), 1u);
  // Picking the same folder again returns its existing number and writes no setting.
  EXPECT_EQ(manager->createFolder(u"Pick"), 1u);
  EXPECT_EQ(link->sets, 1);
  EXPECT_EQ(manager->createFolder(u"Pick"), 2u);
  EXPECT_EQ(link->sets, 2);
  // The first dialog starts empty; each later one starts at the folder last chosen.
  EXPECT_EQ(link->initials, (std::vector<std::u16string>{u"", chosen("chosen"), chosen("chosen")}));
  EXPECT_EQ(link->settings.getSetting("DownloadLastFolder"), base::wideToUtf8(chosen("other")));

  // A new manager of the same plug-in opens the dialog where the user left it.
  TDownloadManager next(link, host);
  EXPECT_EQ(next.lastFolder(), chosen("other"));
}

TEST_F(DownloadManagerTest, CancelOrGonePluginGivesNoFolder) {
  // The empty answer queue acts as a cancel, giving 0.
  EXPECT_EQ(manager->createFolder(u"t"), 0u);
  link->alive = false;
  link->answers = {chosen("chosen")};
  // Once the link is not alive no dialog opens at all, so the queued answer stays unused and
  // nothing is written.
  EXPECT_EQ(manager->createFolder(u"t"), 0u);
  EXPECT_EQ(link->titles.size(), 1u);
  EXPECT_EQ(link->sets, 0);
}

TEST_F(DownloadManagerTest, ItemOutsideTheListIsNull) {
  auto o = options();
  o->set("url", "http://h/f").set("name", "n");
  add(*o);
  // Valid numbers run from 1 to the count; 0 and count+1 give null.
  EXPECT_TRUE(manager->item(0).is_null());
  EXPECT_TRUE(manager->item(2).is_null());
  EXPECT_FALSE(manager->item(1).is_empty_or_null());
  // size and count report the same value.
  EXPECT_EQ(manager->getProperty("size"), manager->getProperty("count"));
}

TEST_F(DownloadManagerTest, ContentItemIsDoneAtOnce) {
  int called = 0;
  auto notify = PageObject::function(host, [&](const FB::VariantList&) { return ++called, FB::variant(); });
  auto o = options();
  // Non-ASCII bytes must reach the file unchanged.
  o->set("content", "h\xC3\xA9llo").set("name", "c.txt").set("notify", FB::JSObjectPtr(notify));
  const std::uint64_t number = add(*o);
  ASSERT_EQ(number, 1u);
  const auto item = manager->itemAt(number);
  // A content item is written during add, so it is already Done at 100 percent.
  EXPECT_EQ(item->getState(), TDownloadItem::Done);
  EXPECT_EQ(item->getPercent(), 100);
  // Starting it later changes nothing: no notify call and no request to the host.
  item->start();
  host->runUntilIdle();
  EXPECT_EQ(item->getState(), TDownloadItem::Done);
  EXPECT_EQ(called, 0);
  EXPECT_TRUE(host->requests().empty());
  std::ifstream in(base::wideToUtf8(item->targetPath()), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "h\xC3\xA9llo");
  // The temporary file has been renamed away, not left beside the target.
  EXPECT_FALSE(fs::exists(base::wideToUtf8(item->tempPath())));
}

TEST_F(DownloadManagerTest, UnwritableContentItemIsFailedNotDone) {
  auto o = options();
  o->set("content", "text").set("name", "blocked");
  // A non-empty directory already sits at the target path, so writing the content cannot succeed.
  fs::create_directories(base::wideToUtf8(manager->getFolder(0)) + "blocked/inside");
  ASSERT_EQ(add(*o), 1u);
  EXPECT_EQ(manager->itemAt(1)->getState(), TDownloadItem::Failed);
  // Error number 9 is the same code the planted-temporary-name cases report.
  EXPECT_EQ(manager->itemAt(1)->getLastErrorNum(), 9);
}

TEST_F(DownloadManagerTest, ContentItemNeverWritesThroughAPlantedTemporaryName) {
  const std::string folder = base::wideToUtf8(manager->getFolder(0));
  scratch.writeFile("victim", "precious");
  // One temporary name is planted as a symlink to a file outside the folder, the other as a FIFO;
  // opening the FIFO to write with no reader would block the test.
  fs::create_symlink(scratch.native("victim"), folder + "link.txt.qvtmp");
  ASSERT_EQ(::mkfifo((folder + "fifo.txt.qvtmp").c_str(), 0600), 0);
  for (const char* name : {"link.txt", "fifo.txt"}) {
    SCOPED_TRACE(name);
    auto o = options();
    o->set("content", "page text").set("name", name);
    const std::uint64_t number = add(*o);
    ASSERT_NE(number, 0u);
    EXPECT_EQ(manager->itemAt(number)->getState(), TDownloadItem::Failed);
    EXPECT_EQ(manager->itemAt(number)->getLastErrorNum(), 9);
    // Neither content nor a target file may appear when the temporary name is refused.
    EXPECT_FALSE(fs::exists(folder + name));
    // symlink_status checks the planted entry itself without following it; the manager must leave
    // it in place.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder + name + ".qvtmp")));  // not ours to remove
  }
  EXPECT_EQ(scratch.readFile("victim"), "precious");
}

TEST_F(DownloadManagerTest, StopAllStopsEveryItem) {
  auto o = options();
  o->set("url", "http://h/f").set("name", "n");
  add(*o);
  add(*o);
  // Items that were never started are also marked Stopped.
  manager->stopAll();
  EXPECT_EQ(manager->itemAt(1)->getState(), TDownloadItem::Stopped);
  EXPECT_EQ(manager->itemAt(2)->getState(), TDownloadItem::Stopped);
}

}  // namespace
