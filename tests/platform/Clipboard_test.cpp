/*
 * Tests the clipboard calls against the static Clipboard state, which the fixture resets before
 * and after every test. Formats are registered by name and keep their ids across resets. A block
 * or file list can be stored while the clipboard is closed, but it can be read only after
 * OpenClipboard or a ClipboardGuard. DragQueryFileW is checked for its count query and its
 * buffer-length rules.
 */
#include "platform/win/Clipboard.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Clipboard::reset(); }
  void TearDown() override { Clipboard::reset(); }
};

TEST_F(ClipboardTest, RegisteredFormatsAreStableAndCaseBlind) {
  const UINT html = RegisterClipboardFormatW(u"HTML Format");
  // Registered ids start at 0xC000, a name matches without regard to case, and an empty name gives
  // 0.
  EXPECT_GE(html, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(u"html format"), html);
  EXPECT_NE(RegisterClipboardFormatW(u"Rich Text Format"), html);
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
  Clipboard::reset();  // a reset keeps registrations: callers cache the id
  EXPECT_EQ(RegisterClipboardFormatW(u"HTML Format"), html);
}

TEST_F(ClipboardTest, BusyClipboardCannotBeOpened) {
  Clipboard::setBusy(true);
  EXPECT_EQ(OpenClipboard(0), 0);
  Clipboard::setBusy(false);
  // A successful open records the owner handle it was given; a second open then fails, and so does
  // a second close.
  ASSERT_NE(OpenClipboard(7), 0);
  EXPECT_EQ(Clipboard::lastOwner(), 7u);
  EXPECT_EQ(OpenClipboard(7), 0) << "already open";
  EXPECT_NE(CloseClipboard(), 0);
  EXPECT_EQ(CloseClipboard(), 0);
}

TEST_F(ClipboardTest, BlocksKeepTheirSlackAndNeedAnOpenClipboard) {
  const UINT html = RegisterClipboardFormatW(u"HTML Format");
  const std::vector<BYTE> bytes{'<', 'b', '>', 0, 0, 'x'};
  // Storing needs no open clipboard and makes the format available at once, but reading it back
  // does; the bytes come back whole, embedded zeros and trailing bytes included.
  Clipboard::setBlock(html, bytes);
  EXPECT_NE(IsClipboardFormatAvailable(html), 0);
  EXPECT_EQ(Clipboard::block(html), std::nullopt) << "not open";
  const ClipboardGuard guard(0);
  ASSERT_TRUE(guard.ok());
  EXPECT_EQ(Clipboard::block(html), bytes);
  EXPECT_EQ(Clipboard::files(), std::nullopt);
}

TEST_F(ClipboardTest, NoSynthesisBetweenFormats) {
  // Only a file list is stored, so neither text nor the drop format is derived from it.
  Clipboard::setFiles({u"/tmp/a"});
  const ClipboardGuard guard(0);
  EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), 0);
  EXPECT_EQ(Clipboard::block(CF_UNICODETEXT), std::nullopt);
  EXPECT_EQ(Clipboard::block(CF_HDROP), std::nullopt);
  ASSERT_TRUE(Clipboard::files());
  EXPECT_EQ(Clipboard::files()->paths, std::vector<std::u16string>{u"/tmp/a"});
}

TEST_F(ClipboardTest, GuardClosesOnScopeExit) {
  {
    const ClipboardGuard guard(0);
    EXPECT_TRUE(Clipboard::isOpen());
  }
  EXPECT_FALSE(Clipboard::isOpen());
}

TEST(DragQueryFile, FollowsTheBufferContract) {
  const DropFiles list{{u"/a/one", u"/b/three"}};
  EXPECT_EQ(DragQueryFileW(&list, kDragQueryCount, nullptr, 0), 2u);
  // With no buffer the call returns the path's full length, 8 for "/b/three"; a 6-unit buffer
  // takes 5 units and a terminator, and 5 is returned. An index past the end or a null list gives
  // 0.
  EXPECT_EQ(DragQueryFileW(&list, 1, nullptr, 0), 8u);
  char16_t buffer[6];
  EXPECT_EQ(DragQueryFileW(&list, 1, buffer, 6), 5u);
  EXPECT_EQ(std::u16string(buffer), u"/b/th");
  EXPECT_EQ(DragQueryFileW(&list, 2, buffer, 6), 0u);
  EXPECT_EQ(DragQueryFileW(nullptr, kDragQueryCount, nullptr, 0), 0u);
}

}  // namespace
