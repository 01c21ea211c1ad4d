/*
 * Tests how a file's MIME type is chosen. The order is a registry Content Type value for its
 * extension, then the built-in extension table, then sniffing the bytes, then
 * application/octet-stream. CleanRegistry gives each fixture test an empty registry, and the
 * scratch folder holds the files. TLocalFile::contentType must leave an open file's position and
 * open state as they were. The table is checked for exact matching, for agreement between
 * concurrent first calls, and against the shipped mime.types list.
 */
#include "helpers/ContentType.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/Registry.h"
#include "CleanRegistry.h"
#include "helpers/TLocalFile.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string kJpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
const std::string kPngBytes("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16);
const std::string kBinaryBytes("\x00\x01\x02\x03\xFE", 5);

class ContentTypeTest : public ::testing::Test {
 protected:
  CleanRegistry registry;

  // Fails the test if contentTypeOfFile reports failure, but still returns whatever it wrote.
  std::string typeOf(const std::string& name) {
    std::string type;
    EXPECT_TRUE(contentTypeOfFile(scratch.wide(name), type));
    return type;
  }

  ScratchFolder scratch;
};

// The table lookup is case sensitive. photo.jpg takes image/jpeg from its name, photo.JPG falls
// through to its bytes, and raw.JPG, whose bytes are not recognised, gets the default. Names
// without an extension or ending in a dot are sniffed.
TEST_F(ContentTypeTest, FromTableThenBytesThenDefault) {
  std::filesystem::create_directory(scratch.native("folder.d"));
  const struct {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"photo.jpg", "not really a jpeg", "image/jpeg"},
      {"photo.JPG", kJpegBytes, "image/jpeg"},  // no table hit: sniffed
      {"raw.JPG", kBinaryBytes, "application/octet-stream"},
      {"disk.dmg", kPngBytes, "application/octet-stream"},  // the table wins over the bytes
      {"tool.scpt", "", "application/octet-stream"},
      {"part.dmgpart", "", "application/octet-stream"},
      {"slides.otp", "", "application/vnd.oasis.opendocument.presentation-template"},
      {"data.xml", "<a/>", "application/xml"},
      {"mail.eml", "From: a\r\n", "message/rfc822"},
      {"deck.pptx", "PK\x03\x04", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"clip.m4v", "", "video/mp4"},
      {"notes.txt", "", "text/plain"},
      {"folder.d/README", kPngBytes, "image/png"},
      {"folder.d/LICENSE", "Permission is hereby granted\n", "text/plain"},
      {"index", "  <!DOCTYPE html><html>", "text/html"},
      {"empty", "", "application/octet-stream"},
      {"odd.", kBinaryBytes, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.writeFile(c.name, c.bytes);
    EXPECT_EQ(typeOf(c.name), c.expected);
  }
}

// A missing file or a folder gets the default even when the registry or the table knows its
// extension.
TEST_F(ContentTypeTest, MissingFileGetsDefaultWithoutLookup) {
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".jpg", u"Content Type", u"image/x-seeded");
  EXPECT_EQ(typeOf("missing.jpg"), "application/octet-stream");
  EXPECT_EQ(typeOf("missing.txt"), "application/octet-stream");
  std::filesystem::create_directory(scratch.native("folder.txt"));
  EXPECT_EQ(typeOf("folder.txt"), "application/octet-stream");
}

TEST_F(ContentTypeTest, RegistryOverridesTableInAnyLetterCase) {
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".JPG", u"content type", u"image/x-seeded");
  scratch.writeFile("a.jpg", kJpegBytes);
  scratch.writeFile("b.Jpg", kJpegBytes);
  EXPECT_EQ(typeOf("a.jpg"), "image/x-seeded");
  EXPECT_EQ(typeOf("b.Jpg"), "image/x-seeded");
}

// A REG_BINARY value holding UTF-16 text is still used as the type.
TEST_F(ContentTypeTest, RegistryValueOfAnyTypeIsReadAsText) {
  win::HKEY key{};
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CLASSES_ROOT, u".blob", win::KEY_ALL_ACCESS, &key),
            win::ERROR_SUCCESS);
  const std::u16string text = u"application/x-blob";  // no terminator stored
  win::RegSetValueExW(key, u"Content Type", win::REG_BINARY,
                      reinterpret_cast<const win::BYTE*>(text.data()),
                      static_cast<win::DWORD>(text.size() * sizeof(char16_t)));
  win::RegCloseKey(key);
  scratch.writeFile("x.blob", "");
  EXPECT_EQ(typeOf("x.blob"), "application/x-blob");
}

// An empty value, a lone high surrogate that is not valid UTF-16, and a key without a Content Type
// value are all skipped, and the table answers.
TEST_F(ContentTypeTest, UnusableRegistryValuesFallThrough) {
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".pdf", u"Content Type", u"");
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".gif", u"Content Type",
                           std::u16string(1, char16_t(0xD800)));
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".png", u"Other", u"image/x-other");
  for (const char* name : {"a.pdf", "a.gif", "a.png"}) scratch.writeFile(name, "");
  EXPECT_EQ(typeOf("a.pdf"), "application/pdf");
  EXPECT_EQ(typeOf("a.gif"), "image/gif");
  EXPECT_EQ(typeOf("a.png"), "image/png");
}

// contentType on an already open file must not move the read position, so the next read continues
// at byte 4.
TEST_F(ContentTypeTest, SniffingKeepsTheFilePosition) {
  scratch.writeFile("shared", kPngBytes);
  TLocalFile file(scratch.wide("shared"));
  char first[4];
  ASSERT_EQ(file.read(first, 4), 4u);
  EXPECT_EQ(file.contentType(), "image/png");
  EXPECT_TRUE(file.isOpen());  // it was open before, so it stays open
  char next[4];
  ASSERT_EQ(file.read(next, 4), 4u);
  EXPECT_EQ(std::string(next, 4), kPngBytes.substr(4, 4));
}

// A file that was closed before the call is closed again afterwards.
TEST_F(ContentTypeTest, ClosedFileIsClosedAgain) {
  scratch.writeFile("a.txt", "x");
  TLocalFile file(scratch.wide("a.txt"));
  EXPECT_EQ(file.contentType(), "text/plain");
  EXPECT_FALSE(file.isOpen());
}

// A file open for writing is typed by its name. With no extension and nothing written yet it gets
// the default, and it stays open.
TEST_F(ContentTypeTest, FileOpenForWritingUsesItsName) {
  TLocalFile file(scratch.wide("growing.zip"));
  std::uint64_t size = 0;
  ASSERT_TRUE(file.openForAppend(size));
  EXPECT_EQ(file.contentType(), "application/zip");
  TLocalFile nameless(scratch.wide("growing"));
  ASSERT_TRUE(nameless.create());
  EXPECT_EQ(nameless.contentType(), "application/octet-stream");
  EXPECT_TRUE(nameless.isOpen());
}

// Only a bare lower-case extension matches exactly. A dot, padding, upper case or the empty string
// all give empty.
TEST(ContentTypeFromTable, ExactMatchesOnly) {
  const struct {
    const char16_t* extension;
    const char16_t* expected;
  } cases[] = {
      {u"jpg", u"image/jpeg"},
      {u"JPG", u""},
      {u"txt", u"text/plain"},
      {u"in", u"text/plain"},
      {u"htm", u"text/html"},
      {u"xml", u"application/xml"},
      {u"xsl", u"application/xml"},
      {u"bin", u"application/octet-stream"},
      {u"deploy", u"application/octet-stream"},
      {u"otp", u"application/vnd.oasis.opendocument.presentation-template"},
      {u"m4v", u"video/mp4"},
      {u"ez", u"application/andrew-inset"},
      {u"ice", u"x-conference/x-cooltalk"},
      {u"", u""},
      {u".jpg", u""},
      {u"jpg ", u""},
      {u"application/octet-stream", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::wideToUtf8(c.extension));
    EXPECT_EQ(contentTypeFromTable(c.extension), c.expected);
  }
}

// Eight threads look up at the same time, possibly as the table's first use in the process; each
// must get application/pdf.
TEST(ContentTypeFromTable, ConcurrentFirstCallsAgree) {
  std::vector<std::u16string> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = contentTypeFromTable(u"pdf"); });
  for (auto& t : threads) t.join();
  for (const auto& type : seen) EXPECT_EQ(type, u"application/pdf");
}

// Every extension of the list as shipped maps to its own row, except where
// our own rows deliberately differ.
TEST(ContentTypeFromTable, AgreesWithTheShippedList) {
  // QV_SOURCE_DIR is concatenated as a string literal, so it must be defined at build time. Each
  // non-comment line is a type followed by its extensions.
  std::ifstream list(QV_SOURCE_DIR "/resources/mime.types");
  ASSERT_TRUE(list.good());
  std::size_t checked = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type;
    words >> type;
    for (std::string extension; words >> extension;) {
      SCOPED_TRACE(line);
      const std::u16string expected =
          extension == "m4v" ? u"video/mp4" : base::utf8ToWide(type);
      EXPECT_EQ(contentTypeFromTable(base::utf8ToWide(extension)), expected);
      ++checked;
    }
  }
  // Requiring more than 700 checks stops an empty or unread list file from passing. scpt and
  // dmgpart are checked directly here.
  EXPECT_GT(checked, 700u);
  EXPECT_EQ(contentTypeFromTable(u"scpt"), u"application/octet-stream");
  EXPECT_EQ(contentTypeFromTable(u"dmgpart"), u"application/octet-stream");
}

}  // namespace
