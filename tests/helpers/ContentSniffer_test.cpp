/*
 * Tests sniffContentType, which maps the leading bytes of a buffer to a MIME type, or to an empty
 * string when nothing is recognised. sniff() only wraps a std::string as a span of unsigned bytes.
 */
#include "helpers/ContentSniffer.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::u16string sniff(const std::string& bytes) {
  return sniffContentType(
      std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// Signatures match from offset 0, except RIFF, whose form type at offset 8 picks WAVE or AVI;
// other forms give empty. HTML needs a whole tag name, possibly after a BOM and whitespace.
// Otherwise UTF-8 and ordinary control characters count as text, including XML, a bare tag prefix
// and text that starts with BM.
TEST(SniffContentType, KnownSignatures) {
  const struct {
    const char* what;
    std::string bytes;
    const char16_t* expected;
  } cases[] = {
      {"jpeg", std::string("\xFF\xD8\xFF\xE1\x00\x00Exif", 10), u"image/jpeg"},
      {"png", std::string("\x89PNG\r\n\x1A\n", 8), u"image/png"},
      {"gif87", "GIF87a\x01\x00", u"image/gif"},
      {"gif89", "GIF89a", u"image/gif"},
      {"bmp", std::string("BM\x36\x00\x0C\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14), u"image/bmp"},
      {"pdf", "%PDF-1.7\n", u"application/pdf"},
      {"zip", "PK\x03\x04\x14\x00", u"application/zip"},
      {"empty zip", "PK\x05\x06", u"application/zip"},
      {"gzip", std::string("\x1F\x8B\x08\x00", 4), u"application/x-gzip"},
      {"wave", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), u"audio/x-wav"},
      {"avi", std::string("RIFF\x24\x00\x00\x00" "AVI LIST", 16), u"video/x-msvideo"},
      {"html", "<html><body>", u"text/html"},
      {"html doctype", "\xEF\xBB\xBF\r\n  <!DOCTYPE HTML PUBLIC>", u"text/html"},
      {"html head", "<HEAD>\n<title>x</title>", u"text/html"},
      {"text", "Dear reader,\r\n\tthis is text.\n", u"text/plain"},
      {"utf8 text", "\xE4\xBD\xA0\xE5\xA5\xBD", u"text/plain"},
      {"xml is text", "<?xml version=\"1.0\"?><a/>", u"text/plain"},
      {"bm text", "BMW cars are fast", u"text/plain"},
      {"riff other", std::string("RIFF\x00\x00\x00\x00WEBP", 12), u""},
      {"binary", std::string("\x00\x01\x02\x03", 4), u""},
      {"tag prefix only", "<htmlx>", u"text/plain"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sniff(c.bytes), c.expected);
  }
}

// Only the first kSniffLength bytes are inspected. A NUL just after them leaves the verdict text,
// while the same NUL one byte earlier, inside the window, makes the buffer unrecognised.
TEST(SniffContentType, LooksAtTheFirstBytesOnly) {
  std::string text(kSniffLength, 'a');
  EXPECT_EQ(sniff(text + std::string(1, '\0')), u"text/plain");
  EXPECT_EQ(sniff(text.substr(1) + std::string(1, '\0')), u"");
}

}  // namespace
