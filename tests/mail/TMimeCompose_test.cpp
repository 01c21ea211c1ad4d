#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MailTestSupport.h"
#include "mail/EncodeCodecs.h"
#include "tests/support/Oracle.h"
#include "mail/TMime.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

namespace fs = std::filesystem;
using FB::testing::PageObject;
using FB::testing::TestBrowserHost;

std::string sha1(const std::string& bytes) {
  // The same digest Python prints, from the outside tool.
  const fs::path file = fs::temp_directory_path() / ("qvsha." + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << bytes;
  std::string out = runCommand("sha1sum " + file.string());
  fs::remove(file);
  return out.substr(0, 40);
}

class Composing : public ::testing::Test {
 protected:
  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  ScratchFolder files;
  std::shared_ptr<TMime> mime = TMime::create({}, host);

  // Python's view of the composed message: one line per part.
  std::string describe() {
    const fs::path file = files.native("composed.eml");
    std::ofstream(file, std::ios::binary) << mime->getMailMessage();
    return runCommand("/usr/bin/python3 " QV_SOURCE_DIR "/tests/mail/describe_mail.py " + file.string());
  }
  std::u16string file(const std::string& name, const std::string& bytes) {
    files.writeFile(name, bytes);
    return files.wide(name);
  }
  // Python's reading of the composed message, one line each: "From",
  // "Subject", then each part's file name, or for a text part without one
  // its type, charset and text.
  std::string pythonReads() {
    const auto out = qvtest::python(
        "from email import message_from_bytes, policy\n"
        "m = message_from_bytes(data, policy=policy.default)\n"
        "lines = ['From: ' + str(m['From']), 'Subject: ' + str(m['Subject'])]\n"
        "for p in m.walk():\n"
        "    if p.get_filename():\n"
        "        lines.append('name: ' + p.get_filename())\n"
        "    elif p.get_content_maintype() == 'text':\n"
        "        lines.append(p.get_content_type() + ' ' + str(p.get_content_charset()) + ': ' + p.get_content())\n"
        "out = ''.join(line + '\\n' for line in lines).encode('utf-8')",
        mime->getMailMessage());
    return out.value_or("<python failed>");
  }
  // The longest line of the composed message that holds an encoded word.
  std::size_t longestEncodedWordLine() {
    std::istringstream lines(mime->getMailMessage());
    std::size_t longest = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("=?") != std::string::npos) longest = std::max(longest, line.size() - 1);  // CR not counted
    }
    return longest;
  }
  // Python's reading of the composed message: each address field as
  // "name <address>" pairs with its count of defects, the subject, and the
  // defects of every part by type.
  std::string pythonAddresses() {
    const auto out = qvtest::python(
        "from email import message_from_bytes, policy\n"
        "m = message_from_bytes(data, policy=policy.default)\n"
        "lines = []\n"
        "for name in ('From', 'To', 'Cc'):\n"
        "    h = m[name]\n"
        "    if h is not None:\n"
        "        lines.append(name + ': ' + ' | '.join(a.display_name + ' <' + a.addr_spec + '>' for a in h.addresses)\n"
        "                     + ' defects=' + str(len(h.defects)))\n"
        "lines.append('Subject: ' + str(m['Subject']))\n"
        "lines.append('defects: ' + ' '.join(type(d).__name__ for p in m.walk() for d in p.defects))\n"
        "out = ''.join(line + '\\n' for line in lines).encode('utf-8')",
        mime->getMailMessage());
    return out.value_or("<python failed>");
  }
  // The longest line of the composed message's header, in bytes.
  std::size_t longestHeaderLine() {
    const std::string message = mime->getMailMessage();
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t end = message.find("\r\n"); end != std::string::npos && end != start;
         end = message.find("\r\n", start)) {
      longest = std::max(longest, end - start);
      start = end + 2;
    }
    return longest;
  }
  // A key and a self-signed certificate in the scratch folder.
  void makeKey() {
    runCommand("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=t -keyout " + files.native("key.pem").string() +
               " -out " + files.native("cert.pem").string() + " -days 2 2>/dev/null");
  }
  // openssl's detached signature of getDataToSigne(true), in Base64.
  std::string signature() {
    files.writeFile("tosign", mime->getDataToSigne(true));
    int status = 0;
    std::string signed64 =
        runCommand("openssl smime -sign -binary -outform DER -in " + files.native("tosign").string() + " -signer " +
                       files.native("cert.pem").string() + " -inkey " + files.native("key.pem").string() +
                       " | base64 -w0",
                   &status);
    return status == 0 ? signed64 : "";
  }
  // openssl's verdict on a signed message: 0 when the signature holds.
  int verify(const std::string& message) {
    files.writeFile("signed.eml", message);
    int status = 0;
    runCommand("openssl smime -verify -noverify -in " + files.native("signed.eml").string() + " -out /dev/null 2>&1",
               &status);
    return status;
  }
  bool attach(const std::vector<std::pair<std::u16string, std::string>>& list) {
    mime->beginAddAttachment();
    for (const auto& [path, charset] : list) mime->addAttachment(path, charset);
    mime->endAddAttachment();
    win::ScriptedUser::press(win::IDYES);
    return mime->endofAddAttachments(u"Attach?", u"");
  }
};

TEST_F(Composing, PlainTextWithOneAttachment) {
  mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "Report", "");
  mime->setPlainTestWithEncoding(u"Hello there", "");
  const std::string pdf = "%PDF-1.4\n\x01\x02\xff binary";
  ASSERT_TRUE(attach({{file("report.pdf", pdf), ""}}));
  EXPECT_EQ(mime->getLastErrorNum(), 0);
  const std::string expected = "multipart/mixed - " + sha1("") + "\n" + "text/plain - " + sha1("Hello there") +
                               "\n" + "application/pdf report.pdf " + sha1(pdf) + "\n" +
                               "From: a@example.com\nTo: b@example.com\nSubject: Report\n";
  EXPECT_EQ(describe(), expected);
  EXPECT_NE(mime->getMailMessage().find("Date: "), std::string::npos);
}

TEST_F(Composing, HtmlWithTwoAttachmentsIsWrappedOnce) {
  mime->setHtmlTextWithEncoding(u"a<br>b &amp; c", "");
  ASSERT_TRUE(attach({{file("one.txt", "1"), ""}, {file("two.bin", "2"), ""}}));
  const std::string described = describe();
  std::istringstream lines(described);
  std::vector<std::string> types;
  for (std::string line; std::getline(lines, line);) types.push_back(line.substr(0, line.find(' ')));
  const std::vector<std::string> expected = {"multipart/mixed", "multipart/alternative", "text/html",
                                             "text/plain", "text/plain", "application/octet-stream",
                                             "From:", "To:", "Subject:"};
  EXPECT_EQ(types, expected) << described;
  EXPECT_NE(described.find("text/plain - " + sha1("a\r\nb & c")), std::string::npos) << described;
  EXPECT_NE(mime->getMailMessage().find("quilvane_embeded_multipart_alternative_boundary"), std::string::npos);
}

TEST_F(Composing, ChineseFileNameInGb2312) {
  ASSERT_TRUE(attach({{file("\xe4\xb8\xad\xe6\x96\x87.txt", "zh"), "gb2312"}}));
  const std::string described = describe();
  EXPECT_NE(described.find("text/plain \xe4\xb8\xad\xe6\x96\x87.txt " + sha1("zh")), std::string::npos)
      << described;
  EXPECT_NE(mime->getMailMessage().find("=?gb2312?"), std::string::npos);
}

TEST_F(Composing, SendCallbackReplacesTheData) {
  const auto callback = PageObject::function(host, [](const FB::VariantList&) { return FB::variant("replaced"); });
  mime->setSendMailCallback(callback);
  std::string big(200, 'x');
  ASSERT_TRUE(attach({{file("big.dat", big), ""}}));
  ASSERT_EQ(callback->calls().size(), 1u);
  const std::string sent = callback->calls()[0].args.at(0).convert_cast<std::string>();
  EXPECT_EQ(sent.find('\n'), std::string::npos);
  EXPECT_EQ(encode::decodeBase64(sent), big);
  EXPECT_NE(describe().find(sha1("replaced")), std::string::npos);
}

TEST_F(Composing, FailedAttachmentKeepsOnlyWhatIsLeft) {
  mime->setPlainText("body");
  const std::u16string missing = files.wide("later.txt");
  EXPECT_FALSE(attach({{file("first.txt", "1"), ""}, {missing, ""}}));
  EXPECT_EQ(mime->getLastErrorNum(), ENOENT);
  EXPECT_EQ(mime->getLastErrorMessage(), "Fail to read attachment file!");
  files.writeFile("later.txt", "2");
  win::ScriptedUser::press(win::IDYES);
  EXPECT_TRUE(mime->endofAddAttachments(u"", u""));
  const std::string described = describe();
  EXPECT_EQ(std::count(described.begin(), described.end(), '\n'), 7) << described;  // mixed, body, 2 files, 3 fields
  EXPECT_EQ(described.find("first.txt"), described.rfind("first.txt"));
}

TEST_F(Composing, DetachedSignatureVerifies) {
  makeKey();
  mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "Signed", "");
  mime->setPlainTestWithEncoding(u"Signed body", "");
  ASSERT_TRUE(attach({{file("data.bin", "attached"), ""}}));
  const std::string signed64 = signature();
  ASSERT_FALSE(signed64.empty());
  mime->setSignature(signed64, true, "sha-256");
  EXPECT_TRUE(mime->isDetachSigned());
  EXPECT_EQ(verify(mime->getMailMessage()), 0) << mime->getMailMessage();
  const std::string message = mime->getMailMessage();
  EXPECT_NE(message.find("multipart/signed"), std::string::npos);
  EXPECT_NE(message.find("micalg=\"sha-256\""), std::string::npos);
}

// Mail the plug-in signs with attachments is multipart/signed around a
// multipart/mixed: read back, its main text is found inside the signed
// content, as Python's get_body finds it, and the signature still holds.
TEST_F(Composing, SignedMailWithAttachmentsHasItsMainText) {
  makeKey();
  for (const bool html : {true, false}) {
    SCOPED_TRACE(html);
    mime = TMime::create({}, host);
    mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "Signed", "");
    if (html) {
      mime->setHtmlTextWithEncoding(u"<p>signed html</p>", "");
    } else {
      mime->setPlainTestWithEncoding(u"signed plain", "");
    }
    ASSERT_TRUE(attach({{file("data.bin", "attached"), ""}}));
    const std::string signed64 = signature();
    ASSERT_FALSE(signed64.empty());
    mime->setSignature(signed64, true, "sha-256");
    const std::string message = mime->getMailMessage();
    EXPECT_EQ(verify(message), 0);

    const auto reader = TMime::create({}, host);
    ASSERT_TRUE(reader->parseMessage(message));
    EXPECT_EQ(reader->getMailContent(), html ? "<p>signed html</p>" : "signed plain");
    // Folded on store, the type reaches the page on one line.
    EXPECT_EQ(reader->getMailContentType(), html ? "text/html;\tcharset=\"UTF-8\"" : "text/plain;\tcharset=\"UTF-8\"");
    const auto python = qvtest::python(
        "from email import message_from_bytes, policy\n"
        "body = message_from_bytes(data, policy=policy.default).get_body()\n"
        "out = (body.get_content_type() + ' ' + body.get_content()).encode()",
        message);
    ASSERT_TRUE(python);
    EXPECT_EQ(*python, (html ? "text/html " : "text/plain ") + reader->getMailContent());
  }
}

TEST_F(Composing, EncryptedDataDecrypts) {
  makeKey();
  mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "Secret", "");
  mime->setPlainTestWithEncoding(u"Secret body", "");
  const std::string clear = mime->getDataToSigne(true);
  files.writeFile("clear", clear);
  int status = 0;
  const std::string encrypted = runCommand("openssl smime -encrypt -binary -aes256 -outform DER -in " +
                                        files.native("clear").string() + " " + files.native("cert.pem").string() +
                                        " | base64 -w0",
                                    &status);
  ASSERT_EQ(status, 0);
  mime->setEncryptedData(encrypted);
  EXPECT_TRUE(mime->isEncrypt());
  files.writeFile("encrypted.eml", mime->getMailMessage());
  const std::string decrypted = runCommand("openssl smime -decrypt -binary -in " + files.native("encrypted.eml").string() +
                                        " -recip " + files.native("cert.pem").string() + " -inkey " +
                                        files.native("key.pem").string(),
                                    &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(decrypted, clear);
  // The envelope follows the content fields.
  const std::string message = mime->getMailMessage();
  EXPECT_LT(message.find("Content-Type"), message.find("From:"));
}

// From and Subject are converted to the charset named and labelled with it;
// text it cannot hold goes in UTF-8.  Python reads back what was given.
TEST_F(Composing, HeadersInTheCharsetNamed) {
  const struct {
    std::string charset, from, subject, fromLabel, subjectLabel;
  } cases[] = {
      {"gb2312", "\xe5\xbc\xa0\xe4\xb8\x89 <a@example.com>", "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xbb\xe9\xa2\x98",
       "=?gb2312?", "=?gb2312?"},
      {"big5", "\xe5\xbc\xb5\xe4\xb8\x89 <a@example.com>", "\xe7\xb9\x81\xe9\xab\x94", "=?big5?", "=?big5?"},
      {"ks_c_5601-1987", "\xed\x99\x8d <a@example.com>", "\xed\x95\x9c\xea\xb8\x80", "=?ks_c_5601-1987?",
       "=?ks_c_5601-1987?"},
      // GB2312 has no euro sign: that subject goes in UTF-8.
      {"gb2312", "\xe5\xbc\xa0 <a@example.com>", "\xe2\x82\xac \xe4\xb8\xad", "=?gb2312?", "=?UTF-8?"},
      {"iso-8859-1", "Ren\xc3\xa9 <r@example.com>", "caf\xc3\xa9", "=?iso-8859-1?", "=?iso-8859-1?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset + " " + c.subject);
    mime = TMime::create({}, host);
    mime->setBaseMailInfo(c.from, "b@example.com", "", "", c.subject, c.charset);
    mime->setPlainTestWithEncoding(u"body", "");
    const std::string message = mime->getMailMessage();
    const std::size_t fromAt = message.find("From: ");
    const std::string from = message.substr(fromAt, message.find("\r\nTo: ") - fromAt);
    EXPECT_NE(from.find(c.fromLabel), std::string::npos) << from;
    EXPECT_NE(message.find("Subject: " + c.subjectLabel), std::string::npos) << message;
    const std::string python = pythonReads();
    EXPECT_NE(python.find("From: " + c.from + "\n"), std::string::npos) << python;
    EXPECT_NE(python.find("Subject: " + c.subject + "\n"), std::string::npos) << python;
  }
}

// Text parts name the charset of their bytes, so readers show the text.
TEST_F(Composing, TextPartsCarryTheirCharset) {
  mime->setPlainTestWithEncoding(u"\u4e2d\u6587 text", "gb2312");
  EXPECT_NE(pythonReads().find("text/plain gb2312: \xe4\xb8\xad\xe6\x96\x87 text"), std::string::npos)
      << pythonReads();
  mime = TMime::create({}, host);
  mime->setPlainTestWithEncoding(u"caf\u00e9 \u4e2d", "");
  EXPECT_NE(pythonReads().find("text/plain utf-8: caf\xc3\xa9 \xe4\xb8\xad"), std::string::npos) << pythonReads();
  mime = TMime::create({}, host);
  mime->setHtmlPlainTextWithEncoding(u"<p>\u7e41\u9ad4</p>", "big5", u"\u00e9 \u7e41", "big5");
  const std::string python = pythonReads();
  EXPECT_NE(python.find("text/html big5: <p>\xe7\xb9\x81\xe9\xab\x94</p>"), std::string::npos) << python;
  // Big5 has no e with an acute: the plain part goes in UTF-8 rather than lose it.
  EXPECT_NE(python.find("text/plain utf-8: \xc3\xa9 \xe7\xb9\x81"), std::string::npos) << python;
  mime = TMime::create({}, host);
  mime->setHtmlTextWithEncoding(u"a<br>\u00e9", "iso-8859-1");
  EXPECT_NE(pythonReads().find("text/plain iso-8859-1: a\r\n\xc3\xa9"), std::string::npos) << pythonReads();
}

// A long subject or file name is folded between its encoded words: no line
// comes near the 998 bytes mail allows.
TEST_F(Composing, LongFieldsAreFolded) {
  std::string subject;
  for (int i = 0; i < 300; ++i) subject += "\xe4\xb8\xad";
  std::u16string name;
  for (int i = 0; i < 100; ++i) name += u"\u6587";
  for (const std::string charset : {"UTF-8", "gb2312"}) {
    SCOPED_TRACE(charset);
    mime = TMime::create({}, host);
    mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", subject, charset);
    mime->setPlainTestWithEncoding(u"body", charset);
    ASSERT_TRUE(attach({{file(base::wideToUtf8(name.substr(0, 60)) + ".txt", "x"), charset}}));
    EXPECT_LE(longestHeaderLine(), 90u);  // the boundary parameter's line is the longest
    EXPECT_LE(longestEncodedWordLine(), 78u);
    const std::string python = pythonReads();
    EXPECT_NE(python.find("Subject: " + subject + "\n"), std::string::npos) << python;
    EXPECT_NE(python.find("name: " + base::wideToUtf8(name.substr(0, 60)) + ".txt"), std::string::npos) << python;
  }
}

// A field name is written raw, so only a name mail allows is taken: one
// with a line break would add header lines of its own.
TEST_F(Composing, FieldNamesThatAreNotFieldNamesAreRefused) {
  mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "names", "");
  const std::string names[] = {"X-A\r\nBcc", "X-A\nBcc", "Bcc:", "X A", std::string("X\0A", 3), "X-\xc3\xa9", "\tX",
                               "X\x7f"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    mime->addField(name, "victim@example.com");
    EXPECT_EQ(mime->getLastErrorNum(), -1);
    EXPECT_EQ(mime->getLastErrorMessage(), "Invalid field name!");
  }
  EXPECT_EQ(mime->getMailMessage().find("victim"), std::string::npos);
  mime->addField("X-Mailer", "a\r\nBcc: victim@example.com");
  EXPECT_EQ(mime->getLastErrorNum(), 0);
  const auto fields = qvtest::python(
      "from email import message_from_bytes, policy\n"
      "m = message_from_bytes(data, policy=policy.default)\n"
      "out = ('|'.join(m.keys()) + ' ' + str(m['X-Mailer'])).encode()",
      mime->getMailMessage());
  EXPECT_EQ(fields, std::optional<std::string>("From|To|Subject|Date|X-Mailer a\r\nBcc: victim@example.com"));
}

// Quotes and backslashes in a file name are escaped in the quoted value and
// read back; "\\" does not separate folders here.
TEST_F(Composing, QuotesAndBackslashesInFileNames) {
  const std::vector<std::string> names = {"a \"quoted\" name.txt", "back\\slash.txt", "caf\xc3\xa9 \"q\" \\.txt"};
  for (const std::string charset : {"", "UTF-8"}) {
    SCOPED_TRACE(charset);
    mime = TMime::create({}, host);
    mime->setPlainText("body");
    std::vector<std::pair<std::u16string, std::string>> list;
    for (const auto& name : names) list.push_back({file(name, name), charset});
    ASSERT_TRUE(attach(list));
    const std::string python = pythonReads();
    for (const auto& name : names) EXPECT_NE(python.find("name: " + name + "\n"), std::string::npos) << python;
    ASSERT_TRUE(mime->parseMessage(mime->getMailMessage()));
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(base::wideToUtf8(mime->getAttachmentName(static_cast<int>(i) + 1)), names[i]);
  }
}

// Folded encoded words in signed mail, and display names in double-byte
// charsets: openssl verifies the composed message, and again after it was
// parsed and stored.
TEST_F(Composing, SignedMailWithFoldedHeadersVerifies) {
  makeKey();
  std::string subject;
  for (int i = 0; i < 80; ++i) subject += "\xe4\xb8\xad";
  std::string name;
  for (int i = 0; i < 40; ++i) name += "\xe6\x96\x87";
  const struct {
    std::string charset, from;
  } cases[] = {
      {"gb2312", "\xe5\xbc\xa0 <a@example.com>"},
      {"Big5", "\"\xe7\x8e\x8b\xe4\xb8\x80, \xe5\x8a\x9f\" <a@example.com>"},  // "王一, 功"
      {"Shift_JIS", "\xe8\xa1\xa8\xe3\x82\xbd <a@example.com>"},                // 表ソ
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    mime = TMime::create({}, host);
    mime->setBaseMailInfo(c.from, "b@example.com", "", "", subject, c.charset);
    mime->setPlainTestWithEncoding(u"\u4e2d\u6587", c.charset);
    ASSERT_TRUE(attach({{file(name + ".bin", "attached"), c.charset}}));
    const std::string signed64 = signature();
    ASSERT_FALSE(signed64.empty());
    mime->setSignature(signed64, true, "sha-256");
    const std::string signedMessage = mime->getMailMessage();
    EXPECT_EQ(verify(signedMessage), 0) << signedMessage;
    ASSERT_TRUE(mime->parseMessage(signedMessage));
    EXPECT_EQ(mime->getMailMessage(), signedMessage);
    EXPECT_EQ(verify(mime->getMailMessage()), 0);
    EXPECT_EQ(mime->getSubject(), subject);
    EXPECT_EQ(mime->getFrom(), c.from);
    EXPECT_EQ(base::wideToUtf8(mime->getAttachmentName(1)), name + ".bin");
  }
}

// Display names in Big5 and Shift_JIS holding characters whose second byte
// is "@", "\", "[" or "]" (and the ideographic space, 81 40), unquoted,
// quoted and with a comma inside the quotes: Python reads every address
// back, with no defect, and no encoded word stands inside quotes.
TEST_F(Composing, DoubleByteDisplayNamesReadByPython) {
  const std::string wang = "\xe7\x8e\x8b";  // 王
  const struct {
    std::string charset;
    std::vector<std::string> characters;
  } cases[] = {
      // 一 A4 40, 功 A5 5C, 許 B3 5C, 久 A4 5B, 也 A4 5D, ideographic space A1 40
      {"Big5",
       {"\xe4\xb8\x80", "\xe5\x8a\x9f", "\xe8\xa8\xb1", "\xe4\xb9\x85", "\xe4\xb9\x9f", "\xe3\x80\x80"}},
      // 表 95 5C, 能 94 5C, ソ 83 5C, ー 81 5B, ゾ 83 5D, ideographic space 81 40
      {"Shift_JIS",
       {"\xe8\xa1\xa8", "\xe8\x83\xbd", "\xe3\x82\xbd", "\xe3\x83\xbc", "\xe3\x82\xbe", "\xe3\x80\x80"}},
  };
  for (const auto& c : cases) {
    for (const std::string& x : c.characters) {
      SCOPED_TRACE(c.charset + " " + x);
      mime = TMime::create({}, host);
      mime->setBaseMailInfo(wang + x + " <from@example.com>",
                            "\"" + x + wang + "\" <to@example.com>, " + wang + x + wang + "<t2@example.com>",
                            "\"" + x + wang + ", " + wang + "\" <cc@example.com>", "", x + wang, c.charset);
      mime->setPlainTestWithEncoding(u"body", c.charset);
      const std::string message = mime->getMailMessage();
      EXPECT_EQ(message.find("\"=?"), std::string::npos) << message;
      EXPECT_NE(message.find("=?" + c.charset + "?"), std::string::npos) << message;
      const std::string expected = "From: " + wang + x + " <from@example.com> defects=0\n" + "To: " + x + wang +
                                   " <to@example.com> | " + wang + x + wang + " <t2@example.com> defects=0\n" +
                                   "Cc: " + x + wang + ", " + wang + " <cc@example.com> defects=0\n" +
                                   "Subject: " + x + wang + "\ndefects: \n";
      EXPECT_EQ(pythonAddresses(), expected) << message;
    }
  }
}

// A received subject whose encoded word holds a backslash and a line break,
// replied to with "Re: " put before it, and a quoted name with the same
// bytes: the reply holds no line of its own for them, and Python finds no
// Bcc but the subject as it was received.
TEST_F(Composing, ReplyToASubjectWithALineBreakAddsNoField) {
  ASSERT_TRUE(mime->parseMessage(
      "From: a@example.com\r\nSubject: =?utf-8?q?x=5C=0ABcc:_victim@example.com?=\r\n\r\nbody"));
  const std::string subject = mime->getSubject();
  ASSERT_NE(subject.find('\n'), std::string::npos);
  for (const std::string charset : {"", "UTF-8", "gb2312"}) {
    SCOPED_TRACE(charset);
    mime = TMime::create({}, host);
    mime->setBaseMailInfo("b@example.com", "\"a\\\nBcc: victim@example.com\" <a@example.com>", "", "",
                          "Re: " + subject, charset);
    mime->setPlainTestWithEncoding(u"reply", charset);
    const auto fields = qvtest::python(
        "from email import message_from_bytes, policy\n"
        "m = message_from_bytes(data, policy=policy.default)\n"
        "out = ('|'.join(m.keys()) + '\\n' + str(m['Subject'])).encode('utf-8')",
        mime->getMailMessage());
    EXPECT_EQ(fields, "From|To|Subject|Date|Content-Type|Content-Transfer-Encoding\nRe: " + subject)
        << mime->getMailMessage();
  }
}

// The composer's sequences give structures Python reads without a defect:
// the HTML text after a plain one (the multipart carries no transfer
// encoding and no old text), the HTML text set again after an attachment
// (each multipart with a boundary of its own), and both signed.
TEST_F(Composing, SequencesGiveStructuresWithoutDefects) {
  const auto structure = [this] {
    const auto out = qvtest::python(
        "from email import message_from_bytes, policy\n"
        "m = message_from_bytes(data, policy=policy.default)\n"
        "parts = [p.get_content_type() + ('(' + str(p.get_filename()) + ')' if p.get_filename() else '')\n"
        "         for p in m.walk()]\n"
        "bounds = [p.get_boundary() for p in m.walk() if p.is_multipart()]\n"
        "defects = [type(d).__name__ for p in m.walk() for d in p.defects]\n"
        "encoded = [p.get_content_type() for p in m.walk() if p.is_multipart() and p['Content-Transfer-Encoding']]\n"
        "out = (' '.join(parts) + '\\ndistinct=' + str(len(set(bounds)) == len(bounds)) + '\\ndefects='\n"
        "       + ' '.join(defects) + '\\nencoded=' + ' '.join(encoded) + '\\npreamble=' + str(m.preamble)).encode()",
        mime->getMailMessage());
    return out.value_or("<python failed>");
  };
  const std::string clean = "\ndistinct=True\ndefects=\nencoded=\npreamble=None";

  mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "plain then html", "");
  mime->setPlainTestWithEncoding(u"first text", "gb2312");
  mime->setHtmlTextWithEncoding(u"<b>html</b>", "UTF-8");
  EXPECT_EQ(structure(), "multipart/alternative text/html text/plain" + clean) << mime->getMailMessage();

  mime = TMime::create({}, host);
  mime->setHtmlTextWithEncoding(u"<b>one</b>", "UTF-8");
  ASSERT_TRUE(attach({{file("one.txt", "1"), ""}}));
  mime->setHtmlTextWithEncoding(u"<b>two</b>", "UTF-8");
  EXPECT_EQ(structure(),
            "multipart/alternative multipart/alternative text/html text/plain text/plain(one.txt) text/html "
            "text/plain" + clean)
      << mime->getMailMessage();
  ASSERT_TRUE(attach({{file("two.txt", "2"), ""}}));
  makeKey();
  const std::string signed64 = signature();
  ASSERT_FALSE(signed64.empty());
  mime->setSignature(signed64, true, "");
  EXPECT_EQ(structure(),
            "multipart/signed multipart/mixed multipart/alternative multipart/alternative text/html text/plain "
            "text/plain(one.txt) text/html text/plain text/plain(two.txt) application/x-pkcs7-signature(smime.p7s)" +
                clean)
      << mime->getMailMessage();
  EXPECT_EQ(verify(mime->getMailMessage()), 0);
}

// Labels that name no charset (no letter or digit, or a language after
// "*"), which a converter would take for the locale's charset: the text
// goes in UTF-8, labelled so.
TEST_F(Composing, LabelsThatNameNoCharsetGiveUtf8) {
  for (const std::string label : {"!!!", "*", "-", "UTF-8*en", "iso-8859-1*fr", ""}) {
    SCOPED_TRACE(label);
    mime = TMime::create({}, host);
    if (!label.empty()) mime->setBaseMailInfo("Zo\xc3\xa9 <z@example.com>", "b@example.com", "", "", "caf\xc3\xa9", label);
    mime->setHtmlPlainTextWithEncoding(u"<p>\u00e9\u20ac</p>", label, u"cr\u00e8me \u20ac", label);
    ASSERT_TRUE(attach({{file("na\xc3\xafve.txt", "x"), label}}));
    const std::string message = mime->getMailMessage();
    if (!label.empty()) {
      EXPECT_EQ(message.find("=?" + label), std::string::npos) << message;
      EXPECT_NE(message.find("=?UTF-8?"), std::string::npos) << message;
      EXPECT_NE(pythonReads().find("From: Zo\xc3\xa9 <z@example.com>\nSubject: caf\xc3\xa9\n"), std::string::npos)
          << pythonReads();
    }
    const std::string python = pythonReads();
    EXPECT_NE(python.find("text/html utf-8: <p>\xc3\xa9\xe2\x82\xac</p>"), std::string::npos) << python;
    EXPECT_NE(python.find("text/plain utf-8: cr\xc3\xa8me \xe2\x82\xac"), std::string::npos) << python;
    EXPECT_NE(python.find("name: na\xc3\xafve.txt"), std::string::npos) << python;
  }
}

}  // namespace
