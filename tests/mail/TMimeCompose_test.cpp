#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MailTestSupport.h"
#include "mail/EncodeCodecs.h"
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
  runCommand("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=t -keyout " + files.native("key.pem").string() +
      " -out " + files.native("cert.pem").string() + " -days 2 2>/dev/null");
  mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", "Signed", "");
  mime->setPlainTestWithEncoding(u"Signed body", "");
  ASSERT_TRUE(attach({{file("data.bin", "attached"), ""}}));
  files.writeFile("tosign", mime->getDataToSigne(true));
  int status = 0;
  const std::string signature =
      runCommand("openssl smime -sign -binary -outform DER -in " + files.native("tosign").string() + " -signer " +
              files.native("cert.pem").string() + " -inkey " + files.native("key.pem").string() + " | base64 -w0",
          &status);
  ASSERT_EQ(status, 0);
  mime->setSignature(signature, true, "sha-256");
  EXPECT_TRUE(mime->isDetachSigned());
  files.writeFile("signed.eml", mime->getMailMessage());
  runCommand("openssl smime -verify -noverify -in " + files.native("signed.eml").string() + " -out /dev/null 2>&1",
      &status);
  EXPECT_EQ(status, 0) << mime->getMailMessage();
  const std::string message = mime->getMailMessage();
  EXPECT_NE(message.find("multipart/signed"), std::string::npos);
  EXPECT_NE(message.find("micalg=\"sha-256\""), std::string::npos);
}

TEST_F(Composing, EncryptedDataDecrypts) {
  runCommand("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=t -keyout " + files.native("key.pem").string() +
      " -out " + files.native("cert.pem").string() + " -days 2 2>/dev/null");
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

}  // namespace
