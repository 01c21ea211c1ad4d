// Python's own email test messages, where the machine has them, as an
// outside corpus: every message parses and reads through every member of
// the mail object without an exception, and gives the part tree and the
// attachment names Python's parser gives, but for the two differences the
// message model sets out:
//  - a part without a Content-Type counts as text here; in a
//    multipart/digest Python takes it as message/rfc822;
//  - an empty part between two delimiter lines in a row is a part here (a
//    child is read between every two delimiters); Python skips it.

#include <gtest/gtest.h>

#include <glob.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "MailTestSupport.h"
#include "PageReading.h"
#include "mail/MessageView.h"
#include "mail/TMime.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

namespace fs = std::filesystem;
using FB::testing::TestBrowserHost;

// The corpus folder with the most messages, or "" when there is none.
fs::path corpusFolder() {
  fs::path best;
  std::size_t most = 0;
  for (const char* pattern : {"/usr/lib/python3*/test/test_email/data",
                              "/root/.pyenv/versions/*/lib/python3*/test/test_email/data"}) {
    glob_t found{};
    if (::glob(pattern, 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(found.gl_pathv[i]))
          count += entry.path().filename().string().rfind("msg_", 0) == 0;
        if (count > most) most = count, best = found.gl_pathv[i];
      }
    }
    ::globfree(&found);
  }
  return best;
}

std::string withCrlf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The media type as Python names it: type/subtype in lower case, text/plain
// for none or for a value that is not one.
std::string mediaType(const CMimeBody& part) {
  const CMimeHeaderField* field = part.FindField("Content-Type");
  if (!field) return "text/plain";
  std::string type = lower(field->GetValueWithoutParameters());
  type.erase(0, type.find_first_not_of(" \t\r\n"));
  type.erase(type.find_last_not_of(" \t\r\n") + 1);
  return std::count(type.begin(), type.end(), '/') == 1 ? type : "text/plain";
}

struct Row {
  std::string text;
  bool empty;  // a part with no field, no content and no child
};

void walk(const CMimeBody& part, int depth, std::vector<Row>& rows) {
  const std::string name = mailview::partName(part);
  const bool empty = part.fields.empty() && part.contentLength() == 0 && part.children().empty();
  rows.push_back({std::to_string(depth) + "\t" + mediaType(part) + "\t" + (name.empty() ? "-" : name), empty});
  for (const auto& child : part.children()) walk(*child, depth + 1, rows);
}

// Our tree in python_parts.py's rows.  Where it has more parts than
// Python's, empty parts are set aside (the second difference) until the
// numbers match; how many in *setAside.
std::vector<std::string> ourTree(const CMimeBody& message, std::size_t pythonParts, int* setAside) {
  std::vector<Row> rows;
  walk(message, 0, rows);
  std::vector<std::string> tree;
  std::size_t extra = rows.size() > pythonParts ? rows.size() - pythonParts : 0;
  for (const auto& row : rows) {
    if (row.empty && extra > 0) {
      --extra;
      ++*setAside;
      continue;
    }
    tree.push_back(row.text);
  }
  return tree;
}

// Every reading member of the mail object over the loaded message.
void readEverything(TMime& mime) {
  for (const char* field : {"From", "To", "Subject", "Date", "Content-Type", "X-Missing"}) mime.getMimeField(field);
  mime.getFrom(), mime.getTo(), mime.getCc(), mime.getBcc(), mime.getSubject(), mime.getDate();
  mime.getBody(), mime.getMailContent(), mime.getMailContentType(), mime.getMailMessage();
  mime.isSigned(), mime.isEncrypt(), mime.isDetachSigned(), mime.getSignedPartIndex(), mime.getSignMethod();
  for (std::int32_t b = 0; b < mime.getBodyCount(); ++b) {
    mime.getBodyAt(static_cast<std::uint64_t>(b)), mime.getBodyOnlyAt(b), mime.getBodyOnlyWithoutRNAt(b);
  }
  for (std::int32_t i = 0; i < mime.getAttachmentCount(); ++i) {
    mime.getAttachmentName(i), mime.getAttachmentAsStringAt(i);
    EXPECT_FALSE(mime.saveAttachment(i).empty()) << i << ": " << mime.getLastErrorMessage();
  }
}

TEST(PythonCorpus, PartTreesAndNamesAsPythonReadsThem) {
  const fs::path folder = corpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no Python email test messages on this machine";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("msg_", 0) == 0) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string command = "/usr/bin/python3 " QV_SOURCE_DIR "/tests/mail/python_parts.py";
  for (const auto& file : files) command += " " + file.string();
  std::map<std::string, std::vector<std::string>> python;
  int digestDefaults = 0;
  std::istringstream lines(runCommand(command));
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("== ", 0) == 0) {
      current = line.substr(3);
      continue;
    }
    // depth, type, whether it has a Content-Type, name.
    std::istringstream fields(line);
    std::string depth, type, typed, name;
    std::getline(fields, depth, '\t');
    std::getline(fields, type, '\t');
    std::getline(fields, typed, '\t');
    std::getline(fields, name);
    // The first difference: no Content-Type means text here.
    if (typed == "0" && type != "text/plain") {
      type = "text/plain";
      ++digestDefaults;
    }
    python[current].push_back(depth + "\t" + type + "\t" + name);
  }
  ASSERT_EQ(python.size(), files.size()) << "Python could not read every message";

  MailScratch scratch;
  const auto host = TestBrowserHost::create();
  int emptyParts = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const auto mime = TMime::create({}, host);
    const std::string text = withCrlf(readNative(file));
    ASSERT_NO_THROW(mime->parseMessage(text));
    EXPECT_NO_THROW(readEverything(*mime));
    EXPECT_EQ(mailtest::pageTextFaults(mailtest::readAsPage(*mime)), std::vector<std::string>{});
    EXPECT_EQ(ourTree(mime->parser().message(), python[name].size(), &emptyParts), python[name]);
  }
  std::cout << files.size() << " messages from " << folder << "; " << digestDefaults
            << " digest parts without a Content-Type, " << emptyParts << " empty parts set aside\n";
}

}  // namespace
