/*
 * Tests the scriptable mail object TMime as a page sees it: its member list split into properties
 * and methods, a fresh object's error state and version, the two binary-string conversions,
 * content-type lookup by extension, and the yes/no prompt that confirms a composed message's
 * attachments. Fixture tests share a new host and object each; the binary-string tests build their
 * own object without the fixture. The attachment tests read what win::ScriptedUser recorded and
 * queue the button it answers with.
 */
#include "mail/TMime.h"

#include <gtest/gtest.h>

#include "tests/helpers/CleanRegistry.h"
#include "MailTestSupport.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::testing::PageObject;
using FB::testing::TestBrowserHost;

// Members initialize in declaration order, so host exists before mime is created from it; every
// test gets both afresh.
class MailObject : public ::testing::Test {
 protected:
  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  std::shared_ptr<TMime> mime = TMime::create({}, host);
};

TEST_F(MailObject, MembersInPageOrder) {
  const std::vector<std::string> expected = {
      "getLastErrorMessage", "getLastErrorNum", "getAttachmentCount", "saveBody", "getBodyCount", "getFrom",
      "getTo", "getCc", "getBcc", "getSubject", "getDate", "getBody", "getMailMessage", "getSignMethod",
      "isSigned", "isEncrypt", "isDetachSigned", "getSignedPartIndex", "getVersion", "getMailContentType",
      "getMailContent", "setReadMailCallback", "setSendMailCallback", "saveAttachment", "saveAttachmentAs",
      "getAttachmentName", "parseMessage", "getBodyAt", "setPlainText", "setPlainTestWithEncoding",
      "setHtmlPlainTextWithEncoding", "setHtmlTextWithEncoding", "setSignature", "setEncryptedData",
      "setBaseMailInfo", "stringToBinary", "binaryToString", "addField", "getDataToSigne", "getMimeField",
      "getBodyOnlyAt", "getBodyOnlyWithoutRNAt", "beginAddAttachment", "endAddAttachment", "addAttachment",
      "endofAddAttachments", "getAttachmentAsStringAt", "openAttachmentInNewWindow", "getContentTypeByExt"};
  EXPECT_EQ(mime->getMemberNames(), expected);
  EXPECT_EQ(expected.size(), 49u);
  // The first 21 names must be properties and the other 28 methods, so the page order puts all
  // properties first: 21 + 28 = 49.
  for (std::size_t i = 0; i < 21; ++i) EXPECT_TRUE(mime->hasProperty(expected[i])) << expected[i];
  for (std::size_t i = 21; i < expected.size(); ++i) EXPECT_TRUE(mime->hasMethod(expected[i])) << expected[i];
}

TEST_F(MailObject, NewObjectHasNoErrorAndItsVersion) {
  EXPECT_EQ(mime->getProperty("getLastErrorNum").convert_cast<int>(), 0);
  EXPECT_EQ(mime->getProperty("getLastErrorMessage").convert_cast<std::string>(), "");
  EXPECT_EQ(mime->getProperty("getVersion").convert_cast<std::string>(), "2.0.1");
}

TEST(MailBinaryStrings, StringToBinaryGivesOneUnitPerByte) {
  struct Case {
    std::u16string text;
    std::u16string binary;
  };
  // Each UTF-16 unit splits low byte first into two units: "AB" gives 0x0041 as 41 00 and 0x0042
  // as 42 00, and U+4E2D gives 2D 4E.
  const Case cases[] = {
      {u"AB", {0x41, 0x00, 0x42, 0x00}},
      {u"", u""},
      // Non-ASCII text survives: each byte is one unit below 256.
      {u"\u00e9\u4e2d", {0xE9, 0x00, 0x2D, 0x4E}},
      {u"\uffff", {0xFF, 0xFF}},
  };
  const auto mime = TMime::create({}, TestBrowserHost::create());
  for (const auto& c : cases) {
    SCOPED_TRACE(base::wideToUtf8(c.text));
    const FB::variant result = mime->invoke("stringToBinary", {FB::variant(c.text)});
    EXPECT_EQ(result.convert_cast<std::u16string>(), c.binary);
  }
}

// The argument's UTF-8 bytes, however the rest of the text reads: one
// character packs the same alone and beside others.
TEST(MailBinaryStrings, BinaryToStringPacksTheUtf8Bytes) {
  struct Case {
    std::u16string data;
    std::u16string packed;
  };
  // Worked example: "abc" is UTF-8 61 62 63, packed two bytes per unit with the first low, giving
  // 0x6261; the odd last byte stands alone as 0x0063. The units FF and 80 are read as characters,
  // U+00FF and U+0080, whose UTF-8 is C3 BF C2 80, giving 0xBFC3 0x80C2.
  const Case cases[] = {
      {u"abc", {0x6261, 0x0063}},
      {u"", u""},
      {u"ab", {0x6261}},
      {u"\u00e9", {0xA9C3}},
      {u"\u00e9\u4e2d", {0xA9C3, 0xB8E4, 0x00AD}},
      {u"\u0100", {0x80C4}},
      {{0xFF, 0x80}, {0xBFC3, 0x80C2}},
      {u"\u4e2d", {0xB8E4, 0x00AD}},
  };
  const auto mime = TMime::create({}, TestBrowserHost::create());
  for (const auto& c : cases) {
    SCOPED_TRACE(base::wideToUtf8(c.data));
    EXPECT_EQ(mime->binaryToString(c.data), c.packed);
  }
}

// stringToBinary's units from 0x80 up are characters to binaryToString,
// each packed as its two UTF-8 bytes: the two do not undo each other.
TEST(MailBinaryStrings, BinaryToStringOfStringToBinaryPacksItsUnitsAsUtf8) {
  const auto mime = TMime::create({}, TestBrowserHost::create());
  const FB::variant binary = mime->invoke("stringToBinary", {FB::variant(u"\u00e9")});
  ASSERT_EQ(binary.convert_cast<std::u16string>(), (std::u16string{0xE9, 0x00}));
  const FB::variant packed = mime->invoke("binaryToString", {binary});
  // The unit E9 is taken as U+00E9, UTF-8 C3 A9, giving 0xA9C3; the unit 00 is one byte, giving
  // 0x0000.
  EXPECT_EQ(packed.convert_cast<std::u16string>(), (std::u16string{0xA9C3, 0x0000}));
}

TEST_F(MailObject, ContentTypeByExtension) {
  // The extension matches with or without its dot, and empty or unknown ones give an empty type;
  // once .pdf carries a Content Type value in HKEY_CLASSES_ROOT, that value is returned instead of
  // application/pdf.
  CleanRegistry registry;
  EXPECT_EQ(mime->getContentTypeByExt(u"pdf"), u"application/pdf");
  EXPECT_EQ(mime->getContentTypeByExt(u".pdf"), u"application/pdf");
  EXPECT_EQ(mime->getContentTypeByExt(u""), u"");
  EXPECT_EQ(mime->getContentTypeByExt(u"no-such-extension"), u"");
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".pdf", u"Content Type", u"application/x-seeded");
  EXPECT_EQ(mime->getContentTypeByExt(u".pdf"), u"application/x-seeded");
}

TEST_F(MailObject, ComposingWithoutAttachmentsAsksNothing) {
  // With nothing added between begin and end, endofAddAttachments returns true and shows no
  // prompt.
  mime->beginAddAttachment();
  EXPECT_TRUE(mime->endofAddAttachments(u"pre", u"post"));
  EXPECT_TRUE(win::ScriptedUser::calls().empty());
}

TEST_F(MailObject, RefusedAttachmentsAreForgotten) {
  mime->beginAddAttachment();
  mime->addAttachment(u"/a/one.txt", "");
  mime->addAttachment(u"/a/two.pdf", "gb2312");
  mime->endAddAttachment();
  // Queues No as the answer to the next prompt. The prompt joins the first argument, each added
  // path on its own CRLF line indented four spaces, then the second argument; refusing returns
  // false and leaves the parser with no temporary files.
  win::ScriptedUser::press(win::IDNO);
  EXPECT_FALSE(mime->endofAddAttachments(u"Attach these?", u"Sure?"));
  const auto calls = win::ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"Attach these?\r\n    /a/one.txt\r\n    /a/two.pdf\r\nSure?");
  EXPECT_EQ(calls[0].title, std::optional<std::u16string>(u"Query"));
  EXPECT_EQ(calls[0].flags, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_TRUE(mime->parser().tempFiles().empty());
  // The list was emptied: a second call asks nothing.
  EXPECT_TRUE(mime->endofAddAttachments(u"", u""));
  EXPECT_EQ(win::ScriptedUser::calls().size(), 1u);
}

}  // namespace
