// Composing a message with a long non-ASCII subject: the mail object's
// setBaseMailInfo and getMailMessage against Python's email package
// composing the same header, in alternating rounds.
//
// Python is timed twice: with compat32's Header (the quicker of its two
// composers, which the target is set against) and with the default policy
// of EmailMessage.  Each Python round is one process that reads the subject
// from a file and reports the seconds of its compose alone, so starting the
// interpreter is not counted.  Before timing, each side's message must give
// the other side's reader the subject back.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "bench/Paired.h"
#include "bench/BenchReporter.h"
#include "bench/BenchTimes.h"
#include "bench/Processes.h"
#include "mail/TMime.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

namespace fs = std::filesystem;

// A file in the benchmark's own folder, which goes at exit, also when a
// comparison stops the program.
fs::path workFile(const char* name) { return benchtimes::workFolder() / name; }

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Chinese text in UTF-8 with ASCII words among it, about `bytes` long.  No
// blanks: Python's default policy drops a blank that falls between two of
// its encoded words, and both sides must give back the same subject.
std::string subjectOf(std::size_t bytes) {
  static const char* const kWords[] = {"\xe4\xb8\xad\xe6\x96\x87", "\xe9\x82\xae\xe4\xbb\xb6",
                                       "\xe4\xb8\xbb\xe9\xa2\x98", "report", "\xe6\xb5\x8b\xe8\xaf\x95-2024"};
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i) s += kWords[i % 5];
  return s;
}

std::size_t subjectBytes() { return benchpair::quick() ? 16 << 10 : 256 << 10; }

struct Composer {
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();

  std::string compose(const std::string& subject, const std::string& charset) const {
    const auto mime = TMime::create({}, host);
    mime->setBaseMailInfo("a@example.com", "b@example.com", "", "", subject, charset);
    return mime->getMailMessage();
  }
};

// The Python side: reads the subject, composes, writes the message and its
// own seconds.  `policy` is "compat32" or "default".
const char kPython[] = R"(import sys, time
from email.header import Header
from email.message import EmailMessage, Message
subject = open(sys.argv[1], encoding='utf-8').read()
charset, policy = sys.argv[2], sys.argv[3]
start = time.perf_counter()
if policy == 'compat32':
    m = Message()
    m['From'] = 'a@example.com'
    m['To'] = 'b@example.com'
    m['Subject'] = Header(subject, charset)
else:
    m = EmailMessage()
    m['From'] = 'a@example.com'
    m['To'] = 'b@example.com'
    m['Subject'] = subject
data = m.as_bytes(policy=m.policy.clone(linesep='\r\n'))
seconds = time.perf_counter() - start
open(sys.argv[4], 'wb').write(data)
print(seconds)
)";

// Python's reading of a message's Subject, as UTF-8.
const char kPythonRead[] = R"(import sys
from email import message_from_bytes, policy
m = message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.default)
sys.stdout.buffer.write(str(m['Subject']).encode('utf-8'))
)";

std::optional<double> pythonCompose(const std::string& charset, const std::string& policy) {
  const fs::path out = workFile("seconds");
  const auto outcome = benchproc::run({"python3", workFile("compose.py").string(), workFile("subject").string(),
                                       charset, policy, workFile("python.eml").string()},
                                      out.string());
  if (outcome.status != 0) return std::nullopt;
  return std::stod(benchproc::fileText(out));
}

std::string pythonReads(const std::string& message) {
  writeFile(workFile("read.eml"), message);
  const fs::path out = workFile("read.out");
  benchproc::run({"python3", workFile("read.py").string(), workFile("read.eml").string()}, out.string());
  return benchproc::fileText(out);
}

// Each side reads the other's message back to the subject.
void requireSameSubject(const Composer& composer, const std::string& subject, const std::string& charset,
                        const std::string& pythonCharset, const std::string& policy) {
  benchpair::requireEqual(pythonReads(composer.compose(subject, charset)) == subject,
                          "Python's reading of our " + charset + " subject");
  benchpair::requireEqual(pythonCompose(pythonCharset, policy).has_value(), "Python composing");
  const auto mime = TMime::create({}, composer.host);
  benchpair::requireEqual(mime->parseMessage(benchproc::fileText(workFile("python.eml"))) &&
                              mime->getSubject() == subject,
                          "our reading of Python's " + policy + " subject");
}

// Python names its GB2312 words with a label of its own, which no mail
// reader knows: it composes that case in GBK, the charset readers take
// GB2312 text for.
void composePair(benchmark::State& state, const std::string& charset, const std::string& pythonCharset,
                 const std::string& policy, const benchpair::Target& target) {
  static const Composer composer;
  const std::string subject = subjectOf(subjectBytes());
  writeFile(workFile("subject"), subject);
  requireSameSubject(composer, subject, charset, pythonCharset, policy);
  const std::string size = std::to_string(subject.size() >> 10) + " KB ";
  benchpair::compare(
      state, "setBaseMailInfo " + size + charset, "Python " + policy + " " + pythonCharset,
      static_cast<double>(subject.size()), target,
      benchpair::timing([&] { return composer.compose(subject, charset); }),
      [=] { return pythonCompose(pythonCharset, policy); });
}

void registerAll() {
  const benchpair::Target target{0.5, "within 2x Python's quicker composer"};
  const auto add = [](const char* name, auto body) {
    benchmark::RegisterBenchmark(name, body)
        ->Iterations(benchpair::rounds())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("subject/utf8_compat32", [=](benchmark::State& s) { composePair(s, "utf-8", "utf-8", "compat32", target); });
  add("subject/gb2312_compat32", [=](benchmark::State& s) { composePair(s, "gb2312", "gbk", "compat32", {}); });
  add("subject/utf8_default", [](benchmark::State& s) { composePair(s, "utf-8", "utf-8", "default", {}); });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  writeFile(workFile("compose.py"), kPython);
  writeFile(workFile("read.py"), kPythonRead);
  registerAll();
  benchreport::run();
  benchmark::Shutdown();
  benchpair::printSummary();
  return 0;
}
