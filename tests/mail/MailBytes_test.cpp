// Every byte a page asks for: parts of every byte value through every
// reading member, text whose bytes are not valid in their charset, code
// points beyond Unicode, a message in ISO-8859-1 handed over from a file,
// and text composed in a charset read back as it was composed.  Python's
// email package (policy default) reads the same messages as the oracle.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "PageReading.h"
#include "mail/EncodeCodecs.h"
#include "mail/PageText.h"
#include "mail/TEncode.h"
#include "mail/TMime.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/support/Oracle.h"

namespace {

using FB::testing::PageObject;
using FB::testing::TestBrowserHost;

std::string everyByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// A part's Base64 body, its last line ended too.
std::string base64(const std::string& bytes) {
  std::string text = encode::encodeBase64Lines(bytes, 76);
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  return text;
}

// Python's reading of each message (policy default): the subject, the
// first text part's text, then each leaf part's file name ("" for none).
std::vector<std::vector<std::string>> pythonReads(const std::vector<std::string>& messages) {
  std::string joined;
  for (const auto& m : messages) joined += (joined.empty() ? "" : "\x01\x02SPLIT\x02\x01") + m;
  const auto out = qvtest::python(
      "from email import message_from_bytes, policy\n"
      "rows = []\n"
      "for data in data.split(b'\\x01\\x02SPLIT\\x02\\x01'):\n"
      "    m = message_from_bytes(data, policy=policy.default)\n"
      "    leaves = [p for p in m.walk() if not p.is_multipart()]\n"
      "    texts = [p.get_content() for p in leaves if p.get_content_maintype() == 'text']\n"
      "    row = [str(m['subject'] or ''), texts[0] if texts else '']\n"
      "    row += [p.get_filename() or '' for p in leaves]\n"
      "    rows.append('\\x00'.join(row))\n"
      "out = '\\x01'.join(rows).encode('utf-8')",
      joined);
  std::vector<std::vector<std::string>> rows;
  if (!out) return rows;
  for (const auto& row : split(*out, '\x01')) rows.push_back(split(row, '\0'));
  return rows;
}

class MailBytes : public ::testing::Test {
 protected:
  std::string pageMessage() {
    return pagetext::toBytes(mime->getProperty("getMailMessage"), 1);
  }
  bool pageParse(const FB::variant& text) { return mime->invoke("parseMessage", {text}).convert_cast<bool>(); }
  std::string saved(const std::u16string& path) { return readNative(nativeOf(path)); }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  std::shared_ptr<TMime> mime = TMime::create({}, host);
  std::shared_ptr<TEncode> codec = std::make_shared<TEncode>(std::weak_ptr<FB::PluginCore>(), host);
};

// Parts of every byte value: Base64, 8-bit text in ISO-8859-1 and binary.
const std::string kEveryByteMessage =
    "From: a@example.com\r\nSubject: bytes\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "caf\xE9 cr\xE8me\r\n"
    "--b1\r\nContent-Type: application/octet-stream; name=\"all.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
    base64(everyByte()) +
    "--b1\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + everyByte() +
    "\r\n--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" + everyByte() +
    "\r\n--b1--\r\n";

// Every reading member gives text a page can hold; the binary parts come
// as binary strings of their 256 bytes, the text parts as their text, the
// stored message with every byte, and saving writes every byte.
TEST_F(MailBytes, EveryByteValueThroughEveryReadingMember) {
  ASSERT_TRUE(pageParse(kEveryByteMessage));
  const auto readings = mailtest::readAsPage(*mime);
  EXPECT_EQ(mailtest::pageTextFaults(readings), std::vector<std::string>{});
  const FB::variant binary(encode::bytesToBinaryString(everyByte()));
  EXPECT_EQ(mime->getAttachmentAsStringAt(1), binary);
  EXPECT_EQ(mime->getAttachmentAsStringAt(3), binary);
  EXPECT_EQ(mime->getAttachmentAsStringAt(0), FB::variant("caf\xC3\xA9 cr\xC3\xA8me"));
  // The ISO-8859-1 part as windows-1252, as Python's cp1252 reads it (the
  // five bytes it leaves out as the C1 controls of their number).
  const auto windows1252 = qvtest::python(
      "out = ''.join(bytes([b]).decode('cp1252', 'ignore') or chr(b) for b in data).encode('utf-8')", everyByte());
  ASSERT_TRUE(windows1252);
  EXPECT_EQ(mime->getAttachmentAsStringAt(2), FB::variant(*windows1252));
  for (const int index : {1, 2, 3}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(saved(mime->saveAttachment(index)), everyByte());
  }
  // The stored text keeps the 8-bit and binary bytes; read back, it is the
  // same message.
  const std::string stored = pageMessage();
  EXPECT_EQ(stored, mime->getMailMessage());
  EXPECT_NE(stored.find(everyByte()), std::string::npos);
  EXPECT_EQ(pagetext::toBytes(mime->invoke("getBodyOnlyAt", {2}), 1), mime->getBodyOnlyAt(2));
  ASSERT_TRUE(pageParse(mime->getProperty("getMailMessage")));
  EXPECT_EQ(pageMessage(), stored);

  // A callback that answers with what it was given, in Base64 as btoa
  // makes it, changes nothing the page reads.
  std::vector<FB::variant> before;
  for (const auto& r : readings) before.push_back(r.value);
  mime->setReadMailCallback(PageObject::function(host, [](const FB::VariantList& args) {
    const FB::variant& data = args.at(0);
    const bool binary = data.kind() == FB::variant::Kind::WString;
    return FB::variant(encode::encodeBase64Lines(
        binary ? encode::binaryStringToBytes(data.convert_cast<std::u16string>()) : data.convert_cast<std::string>(),
        0));
  }));
  const auto again = mailtest::readAsPage(*mime);
  ASSERT_EQ(again.size(), before.size());
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].value, before[i]) << again[i].member;
}

// One bad byte costs one character of a subject, a text and a name, in
// every multibyte charset mail uses, as Python reads it: not the whole value.
TEST_F(MailBytes, OneBadByteCostsOneCharacter) {
  const struct {
    const char* charset;
    std::string text;
  } cases[] = {
      {"gb2312", "\xD6\xD0\xCE\xC4\xD3\xCA\xBC\xFE\xFF \xCE\xC4\xBC\xFE"},
      {"gbk", "\xD6\xD0\xCE\xC4\x81\x20\xCE\xC4"},
      {"gb18030", "\xD6\xD0\xCE\xC4\xFF\xCE\xC4"},
      {"big5", "\xA4\xA4\xA4\xE5\xFF\xA4\xE5"},
      {"shift_jis", "\x93\xFA\x96\x7B\xFF\x8C\xEA"},
      {"euc-jp", "\xC6\xFC\xCB\xDC\xFF\xB8\xEC"},
      {"euc-kr", "\xC7\xD1\xB1\xB9\xFF\xBE\xEE"},
      {"ks_c_5601-1987", "\xC7\xD1\xB1\xB9\xFF\xBE\xEE"},
      {"iso-2022-jp", "\x1B$B$\"\x1B(Bx\xFFy"},
      {"utf-8", "\xE4\xB8\xAD\xE6\x96\x87\xFF\xE6\x96\x87"},
  };
  std::vector<std::string> messages;
  for (const auto& c : cases) {
    std::string percent;
    for (const char b : c.text) {
      static const char digits[] = "0123456789ABCDEF";
      percent += '%';
      percent += digits[static_cast<unsigned char>(b) >> 4];
      percent += digits[static_cast<unsigned char>(b) & 15];
    }
    messages.push_back(std::string("From: a@example.com\r\nSubject: =?") + c.charset + "?B?" +
                       encode::encodeBase64Lines(c.text, 0) + "?=\r\nMIME-Version: 1.0\r\n" +
                       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n" +
                       "Content-Type: text/plain; charset=" + c.charset +
                       "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(c.text) +
                       "--b1\r\nContent-Type: application/octet-stream\r\n" +
                       "Content-Disposition: attachment; filename*=" + c.charset + "''" + percent + ".txt\r\n\r\n" +
                       "x\r\n--b1--\r\n");
  }
  const auto python = pythonReads(messages);
  ASSERT_EQ(python.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(cases[i].charset);
    ASSERT_TRUE(mime->parseMessage(messages[i]));
    EXPECT_EQ(mailtest::pageTextFaults(mailtest::readAsPage(*mime)), std::vector<std::string>{});
    ASSERT_EQ(python[i].size(), 4u);
    EXPECT_EQ(mime->getSubject(), python[i][0]);
    EXPECT_EQ(mime->getMailContent(), python[i][1]);
    EXPECT_EQ(base::wideToUtf8(mime->getAttachmentName(1)), python[i][3]);
    EXPECT_NE(mime->getSubject().find("\xEF\xBF\xBD"), std::string::npos);
  }
}

// Korean text whose last pair CP949 takes in before it rejects it (A2 E8;
// euc-kr and ks_c_5601-1987 are read as CP949): one U+FFFD at the end of a
// value and before a line end, nothing read past the text (the sanitizer
// build sees it), and in the codec object's result the pair's bytes kept.
TEST_F(MailBytes, KoreanPairTheConverterTakesCostsOneCharacter) {
  const std::string korean = "\xC7\xD1\xB1\xB9\xBE\xEE\xC7\xD1\xB1\xB9\xBE\xEE";  // 한국어한국어
  const std::string read = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";
  const std::string mark = "\xEF\xBF\xBD";
  const std::string message = "From: a@example.com\r\nSubject: =?euc-kr?B?" +
                              encode::encodeBase64Lines(korean + "\xA2\xE8", 0) +
                              "?=\r\nTo: =?euc-kr?B?oug=?= <b@example.com>\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=ks_c_5601-1987\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n" +
                              base64(korean + "\xA2\xE8\r\nA" + korean + "\xA2\xE8");
  ASSERT_TRUE(mime->parseMessage(message));
  EXPECT_EQ(mailtest::pageTextFaults(mailtest::readAsPage(*mime)), std::vector<std::string>{});
  EXPECT_EQ(mime->getSubject(), read + mark);
  EXPECT_EQ(mime->getMailContent(), read + mark + "\r\nA" + read + mark);

  for (const char* label : {"ks_c_5601-1987", "cp949", "uhc"}) {
    SCOPED_TRACE(label);
    const FB::variant bytes(encode::bytesToBinaryString(korean + "\xA2\xE8"));
    const FB::variant text = codec->invoke("encodeCharsetFromBin", {bytes, std::string(label)});
    EXPECT_EQ(pagetext::toBytes(text, 1), read + "\xA2\xE8");
  }
}

// Code points beyond U+10FFFF (and the 5-byte forms of the first UTF-8)
// in an encoded word, a text part and an RFC 2231 name give valid UTF-8
// text, as Python reads them, and a name rather than a script error.
TEST_F(MailBytes, CodePointsBeyondUnicodeGiveValidText) {
  const std::vector<std::string> words = {"x\xF4\x90\x80\x80y", "x\xF5\x82\xA2\x80y", "x\xF8\x88\x80\x80\x80y"};
  std::vector<std::string> messages;
  for (const auto& word : words) {
    messages.push_back("From: a@example.com\r\nSubject: =?utf-8?B?" + encode::encodeBase64Lines(word, 0) +
                       "?=\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b1\r\n\r\n"
                       "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                       base64(word) +
                       "--b1\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Disposition: attachment; filename*=utf-8''%F4%90%80%80.txt\r\n\r\nx\r\n--b1--\r\n");
  }
  const auto python = pythonReads(messages);
  ASSERT_EQ(python.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(mime->parseMessage(messages[i]));
    EXPECT_EQ(mailtest::pageTextFaults(mailtest::readAsPage(*mime)), std::vector<std::string>{});
    EXPECT_EQ(mime->getSubject(), python[i][0]);
    EXPECT_EQ(mime->getMailContent(), python[i][1]);
    EXPECT_EQ(mime->invoke("getAttachmentName", {1}), FB::variant(u"\uFFFD\uFFFD\uFFFD\uFFFD.txt"));
    EXPECT_EQ(base::wideToUtf8(mime->getAttachmentName(1)), python[i][3]);
    const FB::variant decoded = codec->invoke("decodeSubject", {"=?utf-8?B?" + encode::encodeBase64Lines(words[i], 0) + "?="});
    EXPECT_EQ(decoded, FB::variant(python[i][0]));
  }
  // A converter that passes such code points (UCS-4) gives none either.
  const std::string ucs4("a\0\0\0\0\0\x11\0", 8);
  const FB::variant converted = codec->invoke("encodeCharsetFromBin", {encode::bytesToBinaryString(ucs4), "UCS-4LE"});
  EXPECT_TRUE(mailtest::isPageText(converted, true));
  EXPECT_EQ(pagetext::toBytes(converted, 1).substr(0, 1), "a");
}

// A message in ISO-8859-1 read from a file takes the documented route:
// the file's bytes as a binary string, encodeCharsetFromBin(..., "utf-8"),
// parseMessage.  Every byte arrives: the message stored back is the file,
// byte for byte, and its text reads as Python reads it.
TEST_F(MailBytes, MessageFromAFileArrivesByteForByte) {
  const std::string file =
      "From: =?iso-8859-1?q?Ren=E9?= <rene@example.com>\r\nTo: a@example.com\r\n"
      "Subject: caf\xE9 cr\xE8me\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
      "Caf\xE9 cr\xE8me, cr\xE8me br\xFBl\xE9" "e.\r\n\xC3\xA9 stays two characters here.\r\n";
  scratch.folder().writeFile("latin1.eml", file);
  const FB::variant text =
      codec->invoke("encodeCharsetFromBin", {encode::bytesToBinaryString(scratch.folder().readFile("latin1.eml")), "utf-8"});
  ASSERT_TRUE(pageParse(text));
  EXPECT_EQ(mime->getLastErrorNum(), 0);
  EXPECT_EQ(pageMessage(), file);
  EXPECT_EQ(saved(mime->getProperty("saveBody").convert_cast<std::u16string>()), file);
  const auto python = pythonReads({file});
  ASSERT_EQ(python.size(), 1u);
  EXPECT_EQ(mime->getMailContent(), python[0][1]);
  EXPECT_EQ(mime->getSubject(), "caf\xC3\xA9 cr\xC3\xA8me");
  EXPECT_EQ(mime->getFrom(), "Ren\xC3\xA9 <rene@example.com>");
  // The same text handed on from codec to codec keeps its bytes too.
  EXPECT_EQ(pagetext::toBytes(codec->invoke("encodeCharset", {text, "utf-8", "utf-8"}), 1), file);
  EXPECT_EQ(codec->invoke("encodeBase64", {text}), FB::variant(encode::encodeBase64Lines(file, 76)));
}

// Text composed in a charset reads back as it was composed, by this
// reader and by Python: a character whose bytes in the label's table read
// back as another goes in UTF-8 instead.
TEST_F(MailBytes, ComposedTextReadsBackAsComposed) {
  const struct {
    const char* charset;
    std::u16string text;
    bool inCharset;  // written in that charset, not UTF-8
  } cases[] = {
      {"Shift_JIS", u"\u00A2 100", false},
      {"Shift_JIS", u"\u65E5\u672C\u8A9E", true},
      {"ISO-8859-1", u"x\u0088y", false},
      {"ISO-8859-1", u"caf\u00E9", true},
      {"gb2312", u"\u4E2D\u6587", true},
  };
  std::vector<std::string> messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string utf8 = base::wideToUtf8(c.text);
    mime = TMime::create({}, host);
    mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", utf8, c.charset);
    mime->setPlainTestWithEncoding(c.text, c.charset);
    const std::string message = mime->getMailMessage();
    messages.push_back(message);
    EXPECT_EQ(message.find(std::string("charset=\"") + c.charset + "\"") != std::string::npos, c.inCharset);
    ASSERT_TRUE(mime->parseMessage(message));
    EXPECT_EQ(mime->getSubject(), utf8);
    EXPECT_EQ(mime->getMailContent(), utf8);
  }
  const auto python = pythonReads(messages);
  ASSERT_EQ(python.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(cases[i].charset);
    EXPECT_EQ(python[i][0], base::wideToUtf8(cases[i].text));
    EXPECT_EQ(python[i][1], base::wideToUtf8(cases[i].text));
  }
}

}  // namespace
