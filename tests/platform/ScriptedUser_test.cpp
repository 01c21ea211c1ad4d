/*
 * Tests ScriptedUser, which answers the open and save dialogs, message boxes and the folder
 * browser from a queue of prepared answers and keeps a record of every call. SetUp and TearDown
 * both reset it, so neither the queue nor the record carries over from one test into the next.
 * Answers are queued per dialog kind, and calls() returns what each call was given along with what
 * it returned.
 */
#include "platform/win/ScriptedUser.h"

#include <gtest/gtest.h>

#include "platform/win/WindowTable.h"

namespace {

using namespace win;

class ScriptedUserTest : public ::testing::Test {
 protected:
  void SetUp() override { ScriptedUser::reset(); }
  void TearDown() override { ScriptedUser::reset(); }
};

TEST_F(ScriptedUserTest, OpenDialogFillsTheCallersBuffer) {
  const auto answer = ScriptedUser::multiSelection(u"/home/u", {u"a.txt", u"b.txt"});
  // Folder then each name, each ending in a NUL, plus a final NUL: 8 + 6 + 6 + 1 = 21 units.
  EXPECT_EQ(answer, std::u16string(u"/home/u\0a.txt\0b.txt\0\0", 21));
  ScriptedUser::chooseFiles(answer);
  std::u16string buffer(64, u'\0');
  // The filter is a list of NUL-terminated strings ended by an empty one; the record splits it
  // into its four parts.
  const char16_t filter[] = u"Text\0*.txt\0All\0*.*\0";
  OPENFILENAMEW dialog;
  dialog.hwndOwner = 9;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = 64;
  dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  ASSERT_EQ(GetOpenFileNameW(&dialog), 1);
  EXPECT_EQ(buffer.substr(0, answer.size()), answer);
  const auto calls = ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dialog, ScriptedUser::Dialog::Open);
  EXPECT_EQ(calls[0].owner, 9u);
  EXPECT_EQ(calls[0].filter, (std::vector<std::u16string>{u"Text", u"*.txt", u"All", u"*.*"}));
  EXPECT_EQ(calls[0].flags, OFN_EXPLORER | OFN_ALLOWMULTISELECT);
  EXPECT_EQ(calls[0].maxFile, 64u);
  // No title was set on the dialog, so the record holds none.
  EXPECT_FALSE(calls[0].title);
}

TEST_F(ScriptedUserTest, NothingQueuedMeansCancel) {
  std::u16string buffer(16, u'\0');
  OPENFILENAMEW dialog;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = 16;
  // With nothing queued, every dialog cancels; CommDlgExtendedError of 0 tells a cancel apart from
  // an error, and all three calls are still recorded.
  EXPECT_EQ(GetOpenFileNameW(&dialog), 0);
  EXPECT_EQ(GetSaveFileNameW(&dialog), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  BROWSEINFOW browse;
  EXPECT_EQ(SHBrowseForFolderW(&browse), nullptr);
  EXPECT_EQ(ScriptedUser::calls().size(), 3u);
}

TEST_F(ScriptedUserTest, AnswerTooLongForTheBufferFails) {
  // The 16-unit answer does not fit the 8-unit buffer, so the dialog fails with
  // FNERR_BUFFERTOOSMALL instead of cutting the answer short.
  ScriptedUser::choosePath(u"/a/long/name.txt");
  std::u16string buffer = u"init";
  buffer.resize(8, u'\0');
  OPENFILENAMEW dialog;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = 8;
  EXPECT_EQ(GetSaveFileNameW(&dialog), 0);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // The initial name is taken from the buffer as it was before the call.
  EXPECT_EQ(ScriptedUser::calls().at(0).initialName, u"init");
}

TEST_F(ScriptedUserTest, AnswersAreTakenPerDialogKindInOrder) {
  ScriptedUser::choosePath(u"/first");
  ScriptedUser::press(IDYES);
  ScriptedUser::cancel(ScriptedUser::Dialog::Save);
  // One answer is queued for each of three kinds; the message box takes its answer even though it
  // was queued second.
  EXPECT_EQ(ScriptedUser::pending(), 3u);
  EXPECT_EQ(MessageBoxW(0, u"Sure?", u"Query", MB_YESNO | MB_ICONQUESTION), IDYES);
  std::u16string buffer(32, u'\0');
  OPENFILENAMEW dialog;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = 32;
  EXPECT_EQ(GetSaveFileNameW(&dialog), 1);
  EXPECT_EQ(std::u16string(buffer.c_str()), u"/first");
  // The second save dialog takes the queued cancel.
  EXPECT_EQ(GetSaveFileNameW(&dialog), 0);
  EXPECT_EQ(ScriptedUser::pending(), 0u);
  const auto box = ScriptedUser::calls().at(0);
  EXPECT_EQ(box.text, u"Sure?");
  EXPECT_EQ(box.title, u"Query");
  // The result is recorded as text: IDYES has the value 6.
  EXPECT_EQ(box.result, u"6");
}

TEST_F(ScriptedUserTest, UnansweredBoxesPickTheHarmlessButton) {
  const struct {
    UINT type;
    int button;
  } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO},
               {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // With no answer queued, each box returns the button that commits to nothing.
    EXPECT_EQ(MessageBoxW(0, u"?", nullptr, c.type | MB_ICONQUESTION), c.button);
  }
}

// On BFFM_INITIALIZED the callback selects the path passed in as its data; a wParam of 1 marks
// lParam as a path string.
int selectData(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) SendMessageW(dialog, BFFM_SETSELECTIONW, 1, data);
  return 0;
}

TEST_F(ScriptedUserTest, FolderDialogSeesTheCallbacksSelection) {
  const std::u16string start = u"/srv/data";
  // The dialog accepts whatever is selected when it closes, here the path the callback chose.
  ScriptedUser::acceptSelection();
  char16_t display[MAX_PATH];
  BROWSEINFOW browse;
  browse.pszDisplayName = display;
  browse.lpszTitle = u"Pick";
  browse.ulFlags = 0x1051;
  browse.lpfn = selectData;
  browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
  const auto item = SHBrowseForFolderW(&browse);
  ASSERT_TRUE(item);
  char16_t path[MAX_PATH];
  ASSERT_EQ(SHGetPathFromIDListW(item.get(), path), 1);
  EXPECT_EQ(std::u16string(path), start);
  // The display name is the last part of the path.
  EXPECT_EQ(std::u16string(display), u"data");
  const auto call = ScriptedUser::calls().at(0);
  EXPECT_TRUE(call.callbackInstalled);
  EXPECT_EQ(call.preselected, start);
  EXPECT_EQ(call.title, u"Pick");
  EXPECT_EQ(call.flags, 0x1051u);
}

TEST_F(ScriptedUserTest, AcceptingWithoutSelectionCancels) {
  ScriptedUser::acceptSelection();
  BROWSEINFOW browse;
  EXPECT_EQ(SHBrowseForFolderW(&browse), nullptr);
  // Without a callback nothing is preselected, so accepting has nothing to return and the dialog
  // cancels.
  EXPECT_FALSE(ScriptedUser::calls().at(0).preselected);
}

TEST_F(ScriptedUserTest, PathLongerThanMaxPathIsRefusedNotCut) {
  // MAX_PATH characters plus the terminator need MAX_PATH + 1 units: the path is refused and the
  // buffer is left empty, while MAX_PATH - 1 characters fit.
  const ITEMIDLIST item{std::u16string(MAX_PATH, u'x')};
  char16_t path[MAX_PATH];
  EXPECT_EQ(SHGetPathFromIDListW(&item, path), 0);
  EXPECT_EQ(path[0], u'\0');
  const ITEMIDLIST fits{std::u16string(MAX_PATH - 1, u'x')};
  EXPECT_EQ(SHGetPathFromIDListW(&fits, path), 1);
}

}  // namespace
