// Messages shaped as real mail arrives (charset labels converters do not
// know, mislabelled and unlabelled text, binary parts, parameter forms,
// stateful charsets, names too long for a file), made by Python and read
// by the mail object and by Python's email package, which must agree.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "MailTestSupport.h"
#include "PageReading.h"
#include "mail/EncodeCodecs.h"
#include "mail/TMime.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/support/LfText.h"

namespace {

namespace fs = std::filesystem;
using FB::testing::PageObject;
using FB::testing::TestBrowserHost;

std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

struct Row {
  std::string file, what, bytes;
};

// read_mail.py's rows ("what" to bytes) for a message file.
std::map<std::string, std::string> pythonReads(const fs::path& file) {
  std::map<std::string, std::string> rows;
  std::istringstream lines(runCommand("/usr/bin/python3 " QV_SOURCE_DIR "/tests/mail/read_mail.py " + file.string()));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) rows[line.substr(0, tab)] = bytesOf(line.substr(tab + 1));
  }
  return rows;
}

class RealMail : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    messages_ = new ScratchFolder();
    int status = 0;
    runCommand("/usr/bin/python3 " QV_SOURCE_DIR "/tests/mail/make_real_mail.py " + messages_->root().string(),
               &status);
    std::istringstream lines(messages_->readFile("expect.tsv"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      Row row;
      std::string hex;
      std::getline(fields, row.file, '\t');
      std::getline(fields, row.what, '\t');
      std::getline(fields, hex);
      row.bytes = bytesOf(hex);
      rows_.push_back(row);
    }
    made_ = status == 0 && !rows_.empty();
  }
  static void TearDownTestSuite() {
    delete messages_;
    messages_ = nullptr;
    rows_.clear();
  }
  void SetUp() override { ASSERT_TRUE(made_) << "the messages could not be made"; }

  static std::string message(const std::string& file) { return messages_->readFile(file); }
  static std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& row : rows_)
      if (names.empty() || names.back() != row.file) names.push_back(row.file);
    return names;
  }

  // What the mail object shows for one of read_mail.py's rows.
  std::string shows(const std::string& what) {
    if (what == "subject") return mime->getSubject();
    if (what == "from") return mime->getFrom();
    if (what == "content") return mime->getMailContent();
    if (what == "count") return std::to_string(mime->getAttachmentCount());
    const int index = std::stoi(what.substr(what.find(':') + 1));
    if (what.rfind("name:", 0) == 0) return base::wideToUtf8(mime->getAttachmentName(index));
    const std::u16string path = mime->saveAttachment(index);
    return path.empty() ? "<not saved>" : readNative(nativeOf(path));
  }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  std::shared_ptr<TMime> mime = TMime::create({}, host);

  static ScratchFolder* messages_;
  static std::vector<Row> rows_;
  static bool made_;
};
ScratchFolder* RealMail::messages_ = nullptr;
std::vector<Row> RealMail::rows_;
bool RealMail::made_ = false;

TEST_F(RealMail, ReadsWhatPythonReads) {
  std::string loaded;
  for (const auto& row : rows_) {
    SCOPED_TRACE(row.file + " " + row.what);
    if (row.file != loaded) {
      ASSERT_TRUE(mime->parseMessage(message(row.file)));
      loaded = row.file;
      EXPECT_EQ(mailtest::pageTextFaults(mailtest::readAsPage(*mime)), std::vector<std::string>{});
    }
    EXPECT_EQ(hexOf(shows(row.what)), hexOf(row.bytes)) << shows(row.what);
    EXPECT_EQ(mime->getLastErrorNum(), 0) << mime->getLastErrorMessage();
  }
}

// The same messages saved with LF line ends read as Python reads their CR
// LF form: as if every line ended in CR LF.
TEST_F(RealMail, BareLfMessagesReadAsTheirCrLfForm) {
  std::string loaded;
  for (const auto& row : rows_) {
    SCOPED_TRACE(row.file + " " + row.what);
    if (row.file != loaded) {
      ASSERT_TRUE(mime->parseMessage(qvtest::withLf(message(row.file))));
      loaded = row.file;
    }
    EXPECT_EQ(hexOf(shows(row.what)), hexOf(row.bytes)) << shows(row.what);
  }
}

// Storing a parsed message changes nothing a reader sees.
TEST_F(RealMail, StoredMessagesReadAsTheyCame) {
  for (const auto& file : files()) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(mime->parseMessage(message(file)));
    scratch.folder().writeFile("stored.eml", mime->getMailMessage());
    const auto python = pythonReads(scratch.folder().native("stored.eml"));
    for (const auto& row : rows_) {
      if (row.file != file) continue;
      SCOPED_TRACE(row.what);
      EXPECT_EQ(hexOf(python.count(row.what) ? python.at(row.what) : "<absent>"), hexOf(row.bytes));
    }
  }
}

// A subject set again from what the page read (a reply keeps the charset of
// the mail it answers) is written in whole characters of that charset, each
// encoded word readable on its own.
TEST_F(RealMail, SubjectsSetAgainInTheirCharsetReadBack) {
  const struct {
    const char* file;
    const char* charset;
  } cases[] = {
      {"label_ks_c_5601-1987.eml", "ks_c_5601-1987"}, {"label_x-sjis.eml", "x-sjis"},
      {"label_euc-kr.eml", "euc-kr"},                 {"iso2022jp.eml", "ISO-2022-JP"},
      {"label_gb2312.eml", "gbk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(mime->parseMessage(message(c.file)));
    const std::string subject = mime->getSubject();
    std::string longer;
    for (int i = 0; i < 12; ++i) longer += subject + " ";
    mime->setBaseMailInfo("", "", "", "", longer, c.charset);
    const std::string stored = mime->getMailMessage();
    // ESC may stand in a 7-bit body, never raw in the header.
    EXPECT_EQ(stored.substr(0, stored.find("\r\n\r\n")).find('\x1b'), std::string::npos);
    scratch.folder().writeFile("stored.eml", stored);
    EXPECT_EQ(pythonReads(scratch.folder().native("stored.eml"))["subject"], longer);
    ASSERT_TRUE(mime->parseMessage(stored));
    EXPECT_EQ(mime->getSubject(), longer);
  }
}

// A read-mail callback is handed a text part as text from its charset and
// a binary part as a binary string, one unit per byte; what it returns in
// Base64 (as btoa gives it) is what is saved.
TEST_F(RealMail, ReadCallbackGetsTextAndBinaryStrings) {
  ASSERT_TRUE(mime->parseMessage(message("binary_and_gb2312.eml")));
  std::vector<FB::variant> handed;
  mime->setReadMailCallback(PageObject::function(host, [&](const FB::VariantList& args) {
    handed.push_back(args.at(0));
    const std::u16string units = args.at(0).convert_cast<std::u16string>();
    // btoa takes units below 256 only; text goes through its UTF-8 bytes.
    const bool binary = std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
    return FB::variant(encode::encodeBase64Lines(
        binary ? encode::binaryStringToBytes(units) : args.at(0).convert_cast<std::string>(), 0));
  }));
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::u16string binaryPath = mime->saveAttachment(1);
  EXPECT_EQ(readNative(nativeOf(binaryPath)), everyByte);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].convert_cast<std::u16string>(), encode::bytesToBinaryString(everyByte));
  EXPECT_EQ(mime->getAttachmentAsStringAt(0), "\xe4\xb8\xad\xe6\x96\x87\xe6\xad\xa3\xe6\x96\x87");
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1].convert_cast<std::u16string>(), u"\u4e2d\u6587\u6b63\u6587");
}

TEST_F(RealMail, LongNamesAreSavedShortenedAtACharacter) {
  ASSERT_TRUE(mime->parseMessage(message("long_name.eml")));
  for (const bool viaWindow : {false, true}) {
    SCOPED_TRACE(viaWindow);
    win::ScriptedUser::press(win::IDYES);
    std::u16string path;
    if (viaWindow) {
      mime->openAttachmentInNewWindow(1, u"", u"");
      ASSERT_EQ(win::Shell::calls().size(), 1u);
      path = win::Shell::calls()[0].file;
    } else {
      path = mime->saveAttachment(1);
    }
    ASSERT_FALSE(path.empty()) << mime->getLastErrorMessage();
    const std::string name = nativeOf(path).filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_GT(name.size(), 240u);
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    // The stem is the start of the original, cut between characters.
    const std::string original = base::wideToUtf8(mime->getAttachmentName(1));
    EXPECT_EQ(original.substr(0, name.size() - 4), name.substr(0, name.size() - 4));
    EXPECT_NO_THROW(base::utf8ToWide(name));
    EXPECT_EQ(readNative(nativeOf(path)), "long");
  }
}

}  // namespace
