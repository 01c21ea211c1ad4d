/*
 * Tests the clipboard readers against a clipboard that tests fill and reset directly. Each test
 * starts with a reset clipboard and a scratch folder holding a.txt, ab.txt and an empty folder.
 * TearDown resets again so no clipboard state leaks into the next test. The cases cover the HTML
 * block, the semicolon-joined file list, and clipboardHasFile. When HTML is present,
 * clipboardHasFile takes the answer from an HTML picture reference rather than the file list.
 */
#include "helpers/ClipboardReaders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ScratchFolder.h"
#include "platform/win/Clipboard.h"
#include "platform/win/WindowTable.h"

namespace {

using win::Clipboard;

class ClipboardReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clipboard::reset();
    scratch_.writeFile("a.txt", "a");
    scratch_.writeFile("ab.txt", "ab");
    std::filesystem::create_directory(scratch_.native("folder"));
  }
  void TearDown() override { Clipboard::reset(); }

  // Stores the bytes as given under the registered HTML Format, so tests can include NULs and
  // trailing junk.
  static void putHtml(std::string_view bytes) {
    Clipboard::setBlock(win::RegisterClipboardFormatW(u"HTML Format"),
                        std::vector<win::BYTE>(bytes.begin(), bytes.end()));
  }

  ScratchFolder scratch_;
};

// The page ends at the first NUL in the block and later bytes are dropped. After every read the
// clipboard must be closed again.
TEST_F(ClipboardReadersTest, HtmlIsCutAtItsFirstNul) {
  const struct {
    const char* what;
    std::string block;
    std::string page;
  } cases[] = {
      {"plain", "Version:0.9\r\n<b>x</b>", "Version:0.9\r\n<b>x</b>"},
      {"terminator and slack", std::string("Version:0.9\r\n<i>\0\0junk", 22), "Version:0.9\r\n<i>"},
      {"only a NUL", std::string(1, '\0'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    putHtml(c.block);
    EXPECT_EQ(getHtmlClipboard(), c.page);
    EXPECT_FALSE(Clipboard::isOpen());
  }
}

TEST_F(ClipboardReadersTest, NothingOnTheClipboard) {
  EXPECT_EQ(getHtmlClipboard(), "");
  EXPECT_EQ(getFileClipboard(), u"");
  EXPECT_FALSE(clipboardHasFile(scratch_.wide("a.txt")));
}

// Only existing files appear, each followed by a semicolon. The folder and the missing name are
// dropped.
TEST_F(ClipboardReadersTest, FolderAndMissingFilesAreSkipped) {
  Clipboard::setFiles({scratch_.wide("a.txt"), scratch_.wide("folder"), scratch_.wide("gone.txt"),
                       scratch_.wide("ab.txt")});
  EXPECT_EQ(getFileClipboard(), scratch_.wide("a.txt") + u";" + scratch_.wide("ab.txt") + u";");
  EXPECT_EQ(win::Clipboard::lastOwner(), win::GetDesktopWindow());
}

TEST_F(ClipboardReadersTest, NamesTooLongForTheBufferAreLeftOutWhole) {
  // Cut to the buffer, the 260-unit name would become the 259-unit one,
  // which exists: it must not stand in for the name on the clipboard.
  const std::size_t folderUnits = scratch_.wide().size() + 1;
  ASSERT_LT(folderUnits, 200u);
  const std::string leaf(259 - folderUnits, 'f');
  scratch_.writeFile(leaf, "f");
  const std::u16string fits = scratch_.wide(leaf);
  ASSERT_EQ(fits.size(), 259u);
  Clipboard::setFiles({fits + u"g", fits});
  EXPECT_EQ(getFileClipboard(), fits + u";");
}

// While the clipboard is busy, every reader returns its empty or false result.
TEST_F(ClipboardReadersTest, BusyClipboardGivesNothing) {
  putHtml("<b>x</b>");
  Clipboard::setFiles({scratch_.wide("a.txt")});
  Clipboard::setBusy(true);
  EXPECT_EQ(getHtmlClipboard(), "");
  EXPECT_EQ(getFileClipboard(), u"");
  EXPECT_FALSE(clipboardHasFile(scratch_.wide("a.txt")));
}

// Matching is by whole list item, not substring: a path that is only a prefix of an item fails. A
// semicolon inside a file name does not split the item. The item must name an existing file, and
// an empty path never matches.
TEST_F(ClipboardReadersTest, FileListNeedsAWholeItem) {
  const std::u16string a = scratch_.wide("a.txt");
  const std::u16string ab = scratch_.wide("ab.txt");
  const std::u16string prefix = scratch_.wide("a");  // begins both items
  scratch_.writeFile("semi;colon.txt", "s");
  const std::u16string semi = scratch_.wide("semi;colon.txt");
  const struct {
    const char* what;
    std::vector<std::u16string> list;
    std::u16string path;
    bool has;
  } cases[] = {
      {"only item", {a}, a, true},
      {"second item", {ab, a}, a, true},
      {"prefix of an earlier item", {ab, a}, prefix, false},
      {"path only a prefix of the item", {ab}, scratch_.wide("ab"), false},
      {"missing file", {scratch_.wide("gone.txt")}, scratch_.wide("gone.txt"), false},
      {"folder", {scratch_.wide("folder")}, scratch_.wide("folder"), false},
      {"name holding the separator", {semi}, semi, true},
      {"part of a name holding the separator", {semi}, scratch_.wide("semi"), false},
      {"empty path", {a}, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clipboard::setFiles(c.list);
    EXPECT_EQ(clipboardHasFile(c.path), c.has);
  }
}

TEST_F(ClipboardReadersTest, HtmlDecidesWheneverPresent) {
  const std::u16string a = scratch_.wide("a.txt");
  const std::string url = "file://" + scratch_.native("a.txt").string();
  Clipboard::setFiles({a});
  const struct {
    const char* what;
    std::string html;
    bool has;
  } cases[] = {
      {"picture of the file", "<p><v:imagedata src=\"" + url + "\" o:title=\"\"/></p>", true},
      {"picture of another file", "<v:imagedata src=\"file:///other.png\"/>", false},
      {"link, not a picture", "<a href=\"" + url + "\">a</a>", false},
      {"picture after the block's NUL", std::string("<p>\0", 4) + "<v:imagedata src=\"" + url + "\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    putHtml(c.html);
    EXPECT_EQ(clipboardHasFile(a), c.has);
  }
  // Without HTML the same clipboard's file list answers.
  Clipboard::empty();
  Clipboard::setFiles({a});
  EXPECT_TRUE(clipboardHasFile(a));
}

}  // namespace
