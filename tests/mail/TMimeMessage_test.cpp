/*
 * Tests the TMime mail object against a set of messages built once per suite by a Python script
 * into a shared scratch folder. Each test gets a fresh browser host, scratch area and TMime, so
 * only the fixture files are shared between tests. The tests cover parsing, header fields, which
 * members clear the last error, body and attachment access with and without a page read callback,
 * and reading of bare LF mail. They also cover saving and opening attachments, where scripted
 * dialogs and a recorded shell stand in for the user.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "MailTestSupport.h"
#include "mail/EncodeCodecs.h"
#include "mail/TMime.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/support/LfText.h"

namespace {

namespace fs = std::filesystem;
using FB::testing::PageObject;
using FB::testing::TestBrowserHost;

// Binary mode keeps the CR LF pairs the fixtures rely on; a file that cannot be opened yields an
// empty string.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}


// The test messages, made once for the suite by Python's email package and
// openssl.
class MailMessages : public ::testing::Test {
 protected:
  // The script's exit status is only recorded here, because a failure in suite setup cannot fail a
  // single test; SetUp turns it into a failure in every test.
  static void SetUpTestSuite() {
    fixtures_ = new ScratchFolder();
    int status = 0;
    // QV_SOURCE_DIR is a string literal joined to the next literal at compile time; the fixture
    // folder's path is passed as the script's only argument.
    runCommand("/usr/bin/python3 " QV_SOURCE_DIR "/tests/mail/make_fixtures.py " + fixtures_->root().string(), &status);
    made_ = status == 0;
  }
  void SetUp() override { ASSERT_TRUE(made_) << "the test messages could not be made"; }
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, while fixtures_ points at a live
  // folder.
  static std::string fixture(const std::string& name) { return readBytes(fixtures_->native(name)); }
  static fs::path fixturePath(const std::string& name) { return fixtures_->native(name); }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  // Members are initialized in declaration order, so host exists before the mime object that is
  // created with it.
  std::shared_ptr<TMime> mime = TMime::create({}, host);

  static ScratchFolder* fixtures_;
  static bool made_;
};
ScratchFolder* MailMessages::fixtures_ = nullptr;
bool MailMessages::made_ = false;

// All rows are parsed into the same object in turn, so each row also checks that a new parse
// replaces the previous message's state.
TEST_F(MailMessages, ReadingTable) {
  // names lists every leaf part, text parts included under markers such as "--plain--". For
  // example, alt_image.eml has 2 bodies but 3 names: plain and html alternatives plus pic.png.
  struct Case {
    std::string file;
    int bodies;
    std::vector<std::u16string> names;
    std::string mainText;  // contained in getMailContent
    bool isSigned, isEncrypt, isDetach;
    int signedIndex;
    std::string signMethod;
  };
  const Case cases[] = {
      {"plain.eml", 1, {u"--plain--"}, "Hello plain", false, false, false, 0, ""},
      {"mixed_pdf.eml", 2, {u"--plain--", u"report.pdf"}, "See attached", false, false, false, 1, ""},
      {"alt_image.eml", 2, {u"--plain--", u"--html--", u"pic.png"}, "<p>html alt</p>", false, false, false, 1, ""},
      {"related.eml", 2, {u"--html--", u"--image/gif--"}, "related html", false, false, false, 1, ""},
      {"gb2312_name.eml", 2, {u"--plain--", u"\u4e2d\u6587.txt"}, "body", false, false, false, 1, ""},
      {"extended_name.eml",
       6,
       {u"--plain--", u"\u5e74\u5ea6\u62a5\u544a \u2013 r\u00e9sum\u00e9 of the very long quarterly figures.pdf",
        u"\u4e2d\u6587.bin", u"caf\u00e9.txt", u"part \"one\" two.txt", u"plain.txt"},
       "names in parameter pieces",
       false,
       false,
       false,
       1,
       ""},
      {"signed_detached.eml", 2, {u"--plain--", u"smime.p7s"}, "", true, false, true, 1, "sha1"},
      {"signed_opaque.eml", 1, {u"smime.p7m"}, "", true, false, false, 0, ""},
      {"encrypted.eml", 1, {u"smime.p7m"}, "", false, true, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(mime->parseMessage(fixture(c.file)));
    EXPECT_EQ(mime->getBodyCount(), c.bodies);
    ASSERT_EQ(mime->getAttachmentCount(), static_cast<int>(c.names.size()));
    for (std::size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(mime->getAttachmentName(static_cast<int>(i)), c.names[i]) << i;
    // For the S/MIME rows mainText is empty, and find of an empty string returns 0, so those rows
    // check no content.
    EXPECT_NE(mime->getMailContent().find(c.mainText), std::string::npos) << mime->getMailContent();
    EXPECT_EQ(mime->isSigned(), c.isSigned);
    EXPECT_EQ(mime->isEncrypt(), c.isEncrypt);
    EXPECT_EQ(mime->isDetachSigned(), c.isDetach);
    EXPECT_EQ(mime->getSignedPartIndex(), c.signedIndex);
    EXPECT_EQ(mime->getSignMethod(), c.signMethod);
    // A full row of successful getters must leave no error behind.
    EXPECT_EQ(mime->getLastErrorNum(), 0);
  }
}

TEST_F(MailMessages, HeaderFields) {
  ASSERT_TRUE(mime->parseMessage(fixture("plain.eml")));
  EXPECT_EQ(mime->getFrom(), "Alice <alice@example.com>");
  EXPECT_EQ(mime->getTo(), "bob@example.com");
  EXPECT_EQ(mime->getSubject(), "plain");
  EXPECT_EQ(mime->getDate(), "Tue, 05 Mar 2024 09:07:03 +0800");
  EXPECT_EQ(mime->getCc(), "");
  // Only the media type is compared, since the field may carry parameters after it.
  EXPECT_EQ(mime->getMimeField("content-type").substr(0, 10), "text/plain");
  // A subject in GB2312 encoded words reaches the page as UTF-8.
  ASSERT_TRUE(mime->parseMessage(fixture("gb2312_name.eml")));
  // Compared as raw UTF-8 bytes, after the encoded words are decoded from GB2312.
  EXPECT_EQ(mime->getSubject(), "\xe4\xb8\xad\xe6\x96\x87");
}

// Before any parse the object acts as one empty plain text body, which is listed as a single
// "--plain--" part.
TEST_F(MailMessages, NewObjectReadsAsAnEmptyTextMessage) {
  EXPECT_EQ(mime->getBodyCount(), 1);
  EXPECT_EQ(mime->getAttachmentCount(), 1);
  EXPECT_EQ(mime->getAttachmentName(0), u"--plain--");
  EXPECT_EQ(mime->getMailContent(), "");
  EXPECT_EQ(mime->getMailContentType(), "");
  EXPECT_FALSE(mime->isSigned());
  EXPECT_EQ(mime->getSignedPartIndex(), 0);
}

// Empty input is refused with error -1, and the next successful parse resets the error to 0.
TEST_F(MailMessages, ParseRefusesTextWithNothingToLoad) {
  EXPECT_FALSE(mime->parseMessage(""));
  EXPECT_EQ(mime->getLastErrorNum(), -1);
  EXPECT_TRUE(mime->parseMessage(fixture("plain.eml")));
  EXPECT_EQ(mime->getLastErrorNum(), 0);
}

TEST_F(MailMessages, WhichMembersClearTheError) {
  ASSERT_TRUE(mime->parseMessage(fixture("plain.eml")));
  // An out-of-range index is the shown way to set error -1 together with its message.
  const auto fail = [&] {
    EXPECT_EQ(mime->getAttachmentName(99), u"");
    EXPECT_EQ(mime->getLastErrorNum(), -1);
    EXPECT_EQ(mime->getLastErrorMessage(), "Attachment not found!");
  };
  struct Keeper {
    const char* name;
    std::function<void()> call;
  };
  const Keeper keepers[] = {
      {"isSigned", [&] { mime->isSigned(); }},
      {"isEncrypt", [&] { mime->isEncrypt(); }},
      {"isDetachSigned", [&] { mime->isDetachSigned(); }},
      {"getSignMethod", [&] { mime->getSignMethod(); }},
      {"getVersion", [&] { mime->getVersion(); }},
      {"getContentTypeByExt", [&] { mime->getContentTypeByExt(u"pdf"); }},
      {"beginAddAttachment", [&] { mime->beginAddAttachment(); }},
      {"endAddAttachment", [&] { mime->endAddAttachment(); }},
      {"endofAddAttachments", [&] { mime->endofAddAttachments(u"", u""); }},
      {"getDataToSigne(true)", [&] { mime->getDataToSigne(true); }},
      {"setReadMailCallback", [&] { mime->setReadMailCallback(nullptr); }},
  };
  // fail() runs before each call, so every member starts from a set error and must leave it at -1.
  for (const auto& keeper : keepers) {
    SCOPED_TRACE(keeper.name);
    fail();
    keeper.call();
    EXPECT_EQ(mime->getLastErrorNum(), -1);
  }
  const Keeper clearers[] = {
      {"getFrom", [&] { mime->getFrom(); }},
      {"getAttachmentCount", [&] { mime->getAttachmentCount(); }},
      {"getMailMessage", [&] { mime->getMailMessage(); }},
      {"addField", [&] { mime->addField("", ""); }},
      {"getDataToSigne(false)", [&] { mime->getDataToSigne(false); }},
      {"stringToBinary", [&] { mime->stringToBinary(u"x"); }},
  };
  // Each of these members must reset both the number and the message.
  for (const auto& clearer : clearers) {
    SCOPED_TRACE(clearer.name);
    fail();
    clearer.call();
    EXPECT_EQ(mime->getLastErrorNum(), 0);
    EXPECT_EQ(mime->getLastErrorMessage(), "");
  }
}

TEST_F(MailMessages, BodiesByNumber) {
  ASSERT_TRUE(mime->parseMessage(fixture("mixed_pdf.eml")));
  // A negative index does not fail here; it yields the text body.
  EXPECT_NE(mime->getBodyOnlyAt(-5).find("See attached"), std::string::npos);
  const std::string pdfBody = mime->getBodyOnlyWithoutRNAt(1);
  // Without line breaks, the Base64 can be pasted into one single-quoted printf argument below.
  EXPECT_EQ(pdfBody.find('\n'), std::string::npos);
  // Decodes the stored Base64 in the shell and checks only the first 8 bytes, the PDF header.
  EXPECT_EQ(runCommand("printf %s '" + pdfBody + "' | base64 -d | head -c 8"), "%PDF-1.4");
  // Without a callback the stored text is given as it is.
  EXPECT_NE(mime->getBodyAt(0).find("Content-Type: text/plain"), std::string::npos);
  EXPECT_EQ(mime->getBodyAt(5), "");
  EXPECT_EQ(mime->getLastErrorMessage(), "Body not found!");
  ASSERT_TRUE(mime->parseMessage(fixture("plain.eml")));
  // plain.eml has one body, so index 1 is past the end.
  EXPECT_EQ(mime->getBodyOnlyAt(1), "");
  EXPECT_EQ(mime->getLastErrorNum(), -1);
  EXPECT_EQ(mime->getLastErrorMessage(), "Body not found!");
}

// Base64 in a page callback's own code, independent of the object's coders.
std::string pageBase64(const std::string& data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three input bytes form a 24-bit value v, and each of its four 6-bit groups picks one alphabet
  // letter. For example "hi" gives v = 0x686900, groups 26, 6 and 36, and so "aGk=".
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // The bytes are cast through uint8_t so values above 0x7F do not sign-extend into the high
    // bits.
    std::uint32_t v = std::uint32_t(std::uint8_t(data[i])) << 16;
    if (i + 1 < data.size()) v |= std::uint32_t(std::uint8_t(data[i + 1])) << 8;
    if (i + 2 < data.size()) v |= std::uint8_t(data[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    // Input bytes that are missing from the last group are written as '=' padding.
    out += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

// getBodyAt hands the callback the body stored whole, getAttachmentAsStringAt
// the leaf part's decoded content, each as a binary string (a PDF is not
// text); both Base64-decode what it returns, and getAttachmentAsStringAt
// gives those bytes as a binary string again.
TEST_F(MailMessages, BodiesAndAttachmentsThroughReadCallbacks) {
  ASSERT_TRUE(mime->parseMessage(fixture("mixed_pdf.eml")));
  const auto attachmentBytes = [&](int index) {
    // The object answers with a binary string, one UTF-16 unit per byte; this turns it back into
    // bytes.
    return encode::binaryStringToBytes(mime->getAttachmentAsStringAt(index).convert_cast<std::u16string>());
  };
  // Read before any callback is set, so it is the decoded part itself.
  const std::string pdf = attachmentBytes(1);
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
  // Without a callback: the body's header and encoded content, as in the message.
  const std::string storedBody = mime->getBodyAt(1);
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(storedBody.rfind("Content-Type: application/pdf\r\n", 0), 0u) << storedBody;
  // The stored body must be an unchanged slice of the raw message.
  EXPECT_NE(fixture("mixed_pdf.eml").find(storedBody), std::string::npos) << storedBody;
  const struct {
    const char* member;
    std::function<std::string()> call;
    std::string given;  // what the callback receives
  } members[] = {
      {"getBodyAt", [&] { return mime->getBodyAt(1); }, storedBody},
      {"getAttachmentAsStringAt", [&] { return attachmentBytes(1); }, pdf},
  };
  std::vector<std::string> received;
  // Each answer is what the page callback returns. The expected result follows from Base64
  // decoding: "aGVs\r\n bG8=IGlnbm9yZWQ=" gives "hello", so blanks and breaks are skipped and the
  // text after the first '=' is ignored. Numbers and booleans are decoded as their text, while
  // null, no value and objects make the member throw.
  const struct {
    const char* label;
    std::function<FB::variant(const std::string&)> answer;
    std::optional<std::string> result;  // nullopt: the member ends with a script error
  } callbacks[] = {
      {"text: the data in Base64 gives the data back", [](const std::string& d) { return FB::variant(pageBase64(d)); },
       "<given>"},
      {"text with blanks and line breaks", [](const std::string&) { return FB::variant("aGVs\r\n bG8=IGlnbm9yZWQ="); },
       "hello"},
      {"number", [](const std::string&) { return FB::variant(12345); }, encode::decodeBase64("12345")},
      {"boolean", [](const std::string&) { return FB::variant(true); }, encode::decodeBase64("true")},
      {"null", [](const std::string&) { return FB::variant(FB::null_type{}); }, std::nullopt},
      {"no value", [](const std::string&) { return FB::variant(); }, std::nullopt},
      {"object", [&](const std::string&) { return FB::variant(FB::JSObjectPtr(PageObject::create(host))); },
       std::nullopt},
  };
  for (const auto& member : members) {
    for (const auto& callback : callbacks) {
      SCOPED_TRACE(std::string(member.member) + ", " + callback.label);
      // Cleared per case, so the size check below counts the calls made by this one member call
      // only.
      received.clear();
      mime->setReadMailCallback(PageObject::function(host, [&](const FB::VariantList& args) {
        // A binary string: one unit per byte, as a page hands it to btoa.
        received.push_back(encode::binaryStringToBytes(args.at(0).convert_cast<std::u16string>()));
        return callback.answer(received.back());
      }));
      if (!callback.result) {
        EXPECT_THROW(member.call(), FB::script_error);
      } else {
        // "<given>" means the expected value is the data handed to the callback, since pageBase64
        // makes a round trip.
        EXPECT_EQ(member.call(), *callback.result == "<given>" ? member.given : *callback.result);
      }
      // The callback runs exactly once, even when the member then throws.
      ASSERT_EQ(received.size(), 1u);
      EXPECT_EQ(received[0], member.given);
    }
  }
  // A callback that re-enters the object, loading another message and asking
  // it for a body meanwhile, disturbs neither its own call nor the nested one.
  for (const auto& member : members) {
    SCOPED_TRACE(member.member);
    // Reloaded because the previous pass's callback left plain.eml loaded.
    ASSERT_TRUE(mime->parseMessage(fixture("mixed_pdf.eml")));
    std::string nested;
    int depth = 0;
    mime->setReadMailCallback(PageObject::function(host, [&](const FB::VariantList&) {
      // depth tells the outer callback apart from the nested one that the callback's own getBodyAt
      // call triggers; only the outer call reloads, and each answers a different Base64 text.
      const bool outer = ++depth == 1;
      if (outer) {
        mime->parseMessage(fixture("plain.eml"));
        nested = mime->getBodyAt(0);
      }
      --depth;
      return FB::variant(outer ? "b3V0ZXI=" : "aW5uZXI=");  // "outer", "inner"
    }));
    // The outer member returns its own callback's answer even though the message was replaced
    // while it ran.
    EXPECT_EQ(member.call(), "outer");
    EXPECT_EQ(nested, "inner");
    // The message loaded inside the callback remains loaded afterwards.
    EXPECT_EQ(mime->getSubject(), "plain");
    EXPECT_EQ(mime->getLastErrorNum(), 0);
  }
}

// Everything the page reads of a message, in one text.
std::string pageView(TMime& mime) {
  std::string view = mime.getFrom() + "|" + mime.getSubject() + "|" + mime.getMailContentType() + "|" +
                     mime.getMailContent() + "|" + std::to_string(mime.getBodyCount()) + "|";
  // Each part's name and content are included, so a difference in any leaf part shows up in the
  // comparison.
  for (int i = 0; i < mime.getAttachmentCount(); ++i)
    view += base::wideToUtf8(mime.getAttachmentName(i)) + "=" + mime.getAttachmentAsStringAt(i).convert_cast<std::string>() + "|";
  // The whole serialized message is appended, so the written form is compared too.
  return view + mime.getMailMessage();
}

// Python and GMime read mail saved with LF line ends; the mail object reads
// it as its CR LF form, and gives the page the same as for that form.
TEST_F(MailMessages, BareLfMessagesReadAsTheirCrLfForm) {
  for (const char* file :
       {"plain.eml", "mixed_pdf.eml", "alt_image.eml", "related.eml", "gb2312_name.eml", "extended_name.eml"}) {
    SCOPED_TRACE(file);
    // A separate object holds the CR LF reading, so both forms stay loaded for the comparison.
    const auto crlf = TMime::create({}, host);
    ASSERT_TRUE(crlf->parseMessage(fixture(file)));
    ASSERT_TRUE(mime->parseMessage(qvtest::withLf(fixture(file))));
    EXPECT_EQ(pageView(*mime), pageView(*crlf));
  }
}

// In mail saved with LF line ends the signed part keeps its bytes: its text
// reads as it came, and the stored message still verifies.
TEST_F(MailMessages, BareLfSignedMessageKeepsItsSignedBytes) {
  ASSERT_TRUE(mime->parseMessage(qvtest::withLf(fixture("signed_detached.eml"))));
  EXPECT_TRUE(mime->isDetachSigned());
  EXPECT_EQ(mime->getAttachmentCount(), 2);
  EXPECT_EQ(mime->getMailContent(), "signed text\n");
  // The part header gets CR LF, while the signed text keeps its bare LF byte for byte.
  EXPECT_EQ(mime->getBodyAt(0), "Content-Type: text/plain\r\n\r\nsigned text\n");
  scratch.folder().writeFile("signed.eml", mime->getMailMessage());
  int status = -1;
  // -noverify skips the certificate chain check, so exit status 0 depends on the signature
  // matching the stored bytes.
  runCommand("openssl smime -verify -noverify -in " + scratch.folder().native("signed.eml").string() +
                 " -out /dev/null 2>&1",
             &status);
  EXPECT_EQ(status, 0) << mime->getMailMessage();
}

// Leaf parts are found once per message: a new message, a composed one or
// one a callback loads meanwhile is walked afresh.
TEST_F(MailMessages, LeafPartsFollowTheMessage) {
  ASSERT_TRUE(mime->parseMessage(fixture("alt_image.eml")));
  EXPECT_EQ(mime->getAttachmentName(2), u"pic.png");
  ASSERT_TRUE(mime->parseMessage(fixture("plain.eml")));
  EXPECT_EQ(mime->getAttachmentCount(), 1);
  // After plain.eml only one part exists, so index 2 now fails.
  EXPECT_EQ(mime->getAttachmentName(2), u"");
  EXPECT_EQ(mime->getLastErrorMessage(), "Attachment not found!");
  // Composing HTML text replaces the part list, leaving the html part first among two.
  mime->setHtmlTextWithEncoding(u"<p>x</p>", "");
  EXPECT_EQ(mime->getAttachmentCount(), 2);
  EXPECT_EQ(mime->getAttachmentName(0), u"--html--");
  ASSERT_TRUE(mime->parseMessage(fixture("alt_image.eml")));
  EXPECT_EQ(mime->getAttachmentCount(), 3);
  // The callback loads mixed_pdf.eml during the getAttachmentAsStringAt call; its empty answer is
  // not checked.
  mime->setReadMailCallback(PageObject::function(host, [&](const FB::VariantList&) {
    mime->parseMessage(fixture("mixed_pdf.eml"));
    return FB::variant("");
  }));
  mime->getAttachmentAsStringAt(2);
  // The part list now follows the message loaded inside the callback.
  EXPECT_EQ(mime->getAttachmentCount(), 2);
  EXPECT_EQ(mime->getAttachmentName(1), u"report.pdf");
}

TEST_F(MailMessages, SavedPartsAndMessage) {
  ASSERT_TRUE(mime->parseMessage(fixture("mixed_pdf.eml")));
  const std::u16string pdf = mime->saveAttachment(1);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(nativeOf(pdf).filename(), "report.pdf");
  EXPECT_EQ(readNative(nativeOf(pdf)),
            encode::binaryStringToBytes(mime->getAttachmentAsStringAt(1).convert_cast<std::u16string>()));
  const std::u16string text = mime->saveAttachment(0);
  // A text part is saved with an .htm extension, and the whole message with .mht, holding exactly
  // getMailMessage's bytes.
  EXPECT_EQ(nativeOf(text).extension(), ".htm");
  const std::u16string whole = mime->saveBody();
  EXPECT_EQ(nativeOf(whole).extension(), ".mht");
  EXPECT_EQ(readNative(nativeOf(whole)), mime->getMailMessage());
  // A bad index gives an empty path and sets the error.
  EXPECT_EQ(mime->saveAttachment(7), u"");
  EXPECT_NE(mime->getLastErrorNum(), 0);
  EXPECT_EQ(mime->getLastErrorMessage(), "Attachment not found!");
  mime.reset();
  // The files that saveAttachment wrote are expected to be gone once the object is released.
  EXPECT_TRUE(scratch.entries().empty());
}

TEST_F(MailMessages, NamesFromOtherCharsetsAreSavedInUtf8) {
  const struct {
    std::string file;
    int index;
    std::string name, content;
  } cases[] = {
      {"gb2312_name.eml", 1, "\xe4\xb8\xad\xe6\x96\x87.txt", "\xe4\xb8\xad\xe6\x96\x87"},
      {"extended_name.eml", 2, "\xe4\xb8\xad\xe6\x96\x87.bin", "x"},
      {"extended_name.eml", 3, "caf\xc3\xa9.txt", "latin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mime->parseMessage(fixture(c.file)));
    const std::u16string path = mime->saveAttachment(c.index);
    // The saved file's name is the part name decoded to UTF-8, and its content is the decoded
    // part.
    EXPECT_EQ(nativeOf(path).filename().string(), c.name);
    EXPECT_EQ(readNative(nativeOf(path)), c.content);
  }
}

TEST_F(MailMessages, SaveAsUsesTheChosenPathAndAReducedName) {
  const std::string hostile =
      "From: a@b\r\nContent-Type: application/octet-stream; name=\"../../evil.bin\"\r\n\r\npayload";
  ASSERT_TRUE(mime->parseMessage(hostile));
  // The scripted dialog will answer with this path.
  const std::u16string chosen = scratch.folder().wide("chosen.bin");
  win::ScriptedUser::choosePath(chosen);
  EXPECT_EQ(mime->saveAttachmentAs(0), chosen);
  EXPECT_EQ(scratch.folder().readFile("chosen.bin"), "payload");
  ASSERT_EQ(win::ScriptedUser::calls().size(), 1u);
  // The dialog is offered only the last path component of the part's name, with the directory
  // parts dropped.
  EXPECT_EQ(win::ScriptedUser::calls()[0].initialName, u"evil.bin");
  win::ScriptedUser::cancel(win::ScriptedUser::Dialog::Save);
  EXPECT_EQ(mime->saveAttachmentAs(0), u"");
  // A cancelled dialog returns an empty path without setting an error.
  EXPECT_EQ(mime->getLastErrorNum(), 0);
  mime.reset();
  // Unlike saveAttachment's files, a file saved at a chosen path stays after the object is
  // released.
  EXPECT_TRUE(fs::exists(scratch.folder().native("chosen.bin")));
}

TEST_F(MailMessages, OpenAttachmentAsksThenOpens) {
  ASSERT_TRUE(mime->parseMessage(fixture("mixed_pdf.eml")));
  win::ScriptedUser::press(win::IDYES);
  mime->openAttachmentInNewWindow(1, u"Open ", u"?");
  ASSERT_EQ(win::ScriptedUser::calls().size(), 1u);
  // The question is built as prefix + part name + suffix: "Open " + "report.pdf" + "?".
  EXPECT_EQ(win::ScriptedUser::calls()[0].text, u"Open report.pdf?");
  const auto opened = win::Shell::calls();
  ASSERT_EQ(opened.size(), 1u);
  // After a yes the attachment is handed to the shell with the "open" verb.
  EXPECT_EQ(opened[0].verb, std::optional<std::u16string>(u"open"));
  EXPECT_EQ(nativeOf(opened[0].file).filename(), "report.pdf");
  win::ScriptedUser::press(win::IDNO);
  mime->openAttachmentInNewWindow(1, u"", u"");
  // The shell calls add up across the test, so a count still at 1 shows that answering no opened
  // nothing.
  EXPECT_EQ(win::Shell::calls().size(), 1u);
}

}  // namespace
