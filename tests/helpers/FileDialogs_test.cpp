/*
 * Exercises the file and folder dialog helpers against ScriptedUser and WindowTable. ScriptedUser
 * replays a queued answer and records the arguments of each dialog call, and WindowTable records
 * messages sent to fake windows. getOwnerWindow chooses the owner handle from the plugin window
 * kind, and the three dialog helpers pass that owner on with their flags, filter and buffer size.
 * Each helper is checked both for what it hands back to the caller and for what it passed to the
 * dialog. The fixture resets the script before and after each test, and loops reset it per case,
 * so recorded calls and answers never leak between cases.
 */
#include "helpers/FileDialogs.h"

#include <gtest/gtest.h>

#include "platform/win/ScriptedUser.h"
#include "platform/win/WindowTable.h"

namespace {

using win::ScriptedUser;

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ScriptedUser::reset(); }
  void TearDown() override { ScriptedUser::reset(); }
  // Fails the test unless exactly one dialog call was recorded. With none, it returns a default
  // Call so that the caller's field checks still run instead of indexing an empty vector.
  static ScriptedUser::Call onlyCall() {
    const auto calls = ScriptedUser::calls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? ScriptedUser::Call{} : calls[0];
  }
};

// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII filters used here as
// trace labels.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(OwnerWindow, FollowsTheWindowKind) {
  const FB::PluginWindowWin windowed(0x501);
  const FB::PluginWindowWin windowedWithoutHandle(0);
  const FB::PluginWindowlessWin windowless(0x777);
  const FB::PluginWindowlessWin windowlessWithoutHandle(0);
  const FB::PluginWindow plain;
  // Windowed and windowless windows give their own handle, and either kind with a zero handle
  // falls back to the desktop window. Any other window kind also falls back to the desktop window,
  // while a null pointer gives 0.
  const struct {
    const char* what;
    const FB::PluginWindow* window;
    win::HWND owner;
  } cases[] = {
      {"no window object", nullptr, 0},
      {"windowed", &windowed, 0x501},
      {"windowed without handle", &windowedWithoutHandle, win::GetDesktopWindow()},
      {"windowless", &windowless, 0x777},
      {"windowless without handle", &windowlessWithoutHandle, win::GetDesktopWindow()},
      {"another kind", &plain, win::GetDesktopWindow()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(getOwnerWindow(c.window), c.owner);
  }
}

TEST_F(FileDialogsTest, OpenDialogParsesTheBuffer) {
  const struct {
    const char* what;
    bool single;
    std::u16string buffer;
    std::vector<std::u16string> paths;
  } cases[] = {
      {"single", true, ScriptedUser::singleFile(u"/home/u/a.txt"), {u"/home/u/a.txt"}},
      {"one file in multi mode", false, ScriptedUser::singleFile(u"/home/u/a.txt"), {u"/home/u/a.txt"}},
      {"three files", false, ScriptedUser::multiSelection(u"/home/u", {u"a.txt", u"b c.txt", u"d"}),
       {u"/home/u/a.txt", u"/home/u/b c.txt", u"/home/u/d"}},
      {"files at the root", false, ScriptedUser::multiSelection(u"/", {u"x", u"y"}), {u"/x", u"/y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser::reset();
    ScriptedUser::chooseFiles(c.buffer);
    // The vector starts non-empty to show that chosen paths are appended after existing entries
    // rather than replacing them.
    std::vector<std::u16string> paths{u"kept"};
    ASSERT_TRUE(showOpenDialog(nullptr, u"", c.single, paths));
    std::vector<std::u16string> expected{u"kept"};
    expected.insert(expected.end(), c.paths.begin(), c.paths.end());
    EXPECT_EQ(paths, expected);
    const auto call = onlyCall();
    // Multi-select mode differs from single mode only by OFN_ALLOWMULTISELECT.
    const win::DWORD base = win::OFN_EXPLORER | win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST;
    EXPECT_EQ(call.flags, c.single ? base : base | win::OFN_ALLOWMULTISELECT);
  }
}

TEST_F(FileDialogsTest, OpenDialogCancelLeavesPathsAlone) {
  ScriptedUser::cancel(ScriptedUser::Dialog::Open);
  std::vector<std::u16string> paths{u"kept"};
  EXPECT_FALSE(showOpenDialog(nullptr, u"", false, paths));
  EXPECT_EQ(paths, std::vector<std::u16string>{u"kept"});
}

TEST_F(FileDialogsTest, OpenDialogArguments) {
  // An empty filter becomes one "All"/"*.*" pair. Otherwise the filter splits at each "|" into
  // alternating description and pattern entries, and a trailing "|" adds no empty entry.
  const struct {
    std::u16string filter;
    std::vector<std::u16string> shown;
  } cases[] = {
      {u"", {u"All", u"*.*"}},
      {u"Images|*.jpg;*.png", {u"Images", u"*.jpg;*.png"}},
      {u"Text|*.txt|All|*.*", {u"Text", u"*.txt", u"All", u"*.*"}},
      {u"Text|*.txt|", {u"Text", u"*.txt"}},
  };
  const FB::PluginWindowWin window(0x501);
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.filter));
    ScriptedUser::reset();
    std::vector<std::u16string> paths;
    // No answer is queued after reset, so the dialog reports failure; only the recorded arguments
    // matter here.
    EXPECT_FALSE(showOpenDialog(&window, c.filter, true, paths));
    const auto call = onlyCall();
    EXPECT_EQ(call.filter, c.shown);
    EXPECT_EQ(call.filterIndex, 1u);
    EXPECT_EQ(call.owner, 0x501u);
    // The open dialog gets a buffer of 10485760 units so that long multi-selections fit, while the
    // save dialog uses 0x10000.
    EXPECT_EQ(call.maxFile, 10485760u);
    EXPECT_EQ(call.initialName, u"");
    EXPECT_TRUE(call.hasInstance);
    EXPECT_FALSE(call.hasFileTitle);
    EXPECT_FALSE(call.initialFolder);
    EXPECT_FALSE(call.title);
  }
}

TEST_F(FileDialogsTest, SaveDialog) {
  const FB::PluginWindowlessWin window(0x777);
  ScriptedUser::choosePath(u"/home/u/report.eml");
  std::u16string path = u"unchanged";
  ASSERT_TRUE(showSaveDialog(&window, u"report.eml", path));
  EXPECT_EQ(path, u"/home/u/report.eml");
  const auto call = onlyCall();
  EXPECT_EQ(call.owner, 0x777u);
  EXPECT_EQ(call.initialName, u"report.eml");
  EXPECT_EQ(call.maxFile, 0x10000u);
  EXPECT_EQ(call.flags, win::OFN_EXPLORER | win::OFN_SHOWHELP | win::OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(call.filter.empty());
  EXPECT_FALSE(call.title);

  // After a cancel, the helper returns false and leaves the caller's path as it was.
  ScriptedUser::cancel(ScriptedUser::Dialog::Save);
  path = u"unchanged";
  EXPECT_FALSE(showSaveDialog(&window, u"x", path));
  EXPECT_EQ(path, u"unchanged");
}

TEST_F(FileDialogsTest, SaveDialogInitialNameAtTheBufferLimit) {
  // An initial name of exactly 0x10000 units is passed through. One unit more makes showSaveDialog
  // fail before any dialog call, and path is left unchanged.
  const std::u16string longest(0x10000, u'n');
  ScriptedUser::choosePath(u"/tmp/n");
  std::u16string path;
  EXPECT_TRUE(showSaveDialog(nullptr, longest, path));
  EXPECT_EQ(onlyCall().initialName, longest);

  ScriptedUser::reset();
  ScriptedUser::choosePath(u"/tmp/n");
  path = u"unchanged";
  EXPECT_FALSE(showSaveDialog(nullptr, longest + u"x", path));
  EXPECT_EQ(path, u"unchanged");
  EXPECT_TRUE(ScriptedUser::calls().empty()) << "the dialog is not shown";
}

// Given an initial folder, the helper installs a callback that preselects it. The folder returned
// to the caller gets a trailing "/".
TEST_F(FileDialogsTest, FolderDialogPreselectsTheInitialFolder) {
  ScriptedUser::acceptSelection();
  std::u16string folder;
  ASSERT_TRUE(browseForFolder(nullptr, u"Save to", u"/srv/downloads", folder));
  EXPECT_EQ(folder, u"/srv/downloads/");
  const auto call = onlyCall();
  EXPECT_TRUE(call.callbackInstalled);
  EXPECT_EQ(call.preselected, u"/srv/downloads");
  EXPECT_EQ(call.title, u"Save to");
  EXPECT_EQ(call.flags, 0x1051u);
  EXPECT_EQ(call.owner, 0u);
}

TEST_F(FileDialogsTest, FolderDialogWithoutInitialFolderHasNoCallback) {
  // An answer longer than the dialog's buffer counts as failure with an empty result. An answer
  // that already ends in "/" gets no second separator, and the return value is true exactly when a
  // folder comes back.
  const struct {
    const char* what;
    std::optional<std::u16string> answer;
    std::u16string folder;
  } cases[] = {
      {"chosen", u"/srv/x", u"/srv/x/"},
      {"already ends with the separator", u"/", u"/"},
      {"cancelled", std::nullopt, u""},
      {"too long for the buffer", u"/" + std::u16string(300, u'd'), u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser::reset();
    if (c.answer) ScriptedUser::chooseFolder(*c.answer);
    std::u16string folder;
    EXPECT_EQ(browseForFolder(nullptr, u"", u"", folder), !c.folder.empty());
    EXPECT_EQ(folder, c.folder);
    const auto call = onlyCall();
    EXPECT_FALSE(call.callbackInstalled);
    EXPECT_FALSE(call.preselected);
  }
}

// browseFolderCallback returns 0 in every case. It acts only on BFFM_INITIALIZED with nonzero
// data: it sends BFFM_SETSELECTIONW to the dialog with wParam 1 and the data, which points at the
// folder string.
TEST(BrowseFolderCallback, SelectsOnlyAtStartAndOnlyWithData) {
  win::WindowTable::Spec spec;
  const win::HWND dialog = win::WindowTable::create(spec);
  const std::u16string folder = u"/srv";
  const auto data = reinterpret_cast<win::LPARAM>(folder.c_str());
  // A selection change is ignored even when data is present.
  EXPECT_EQ(browseFolderCallback(dialog, win::BFFM_SELCHANGED, 0, data), 0);
  EXPECT_EQ(browseFolderCallback(dialog, win::BFFM_INITIALIZED, 0, 0), 0);
  EXPECT_TRUE(win::WindowTable::messages(dialog).empty());
  EXPECT_EQ(browseFolderCallback(dialog, win::BFFM_INITIALIZED, 0, data), 0);
  const auto sent = win::WindowTable::messages(dialog);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, win::BFFM_SETSELECTIONW);
  EXPECT_EQ(sent[0].wParam, 1u);
  EXPECT_EQ(sent[0].lParam, data);
  win::WindowTable::destroy(dialog);
}

}  // namespace
