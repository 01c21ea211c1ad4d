#pragma once
// Runs an outside tool as an oracle: the input bytes go to its standard
// input (through a temporary file) and its standard output comes back.

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/Command.h"

namespace qvtest {

// A temporary file holding the given bytes, removed with the object.
class TempInput {
 public:
  explicit TempInput(std::string_view bytes) {
    const int fd = mkstemp(path_);
    if (fd < 0) return;
    ok_ = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
  }
  ~TempInput() { ::unlink(path_); }
  TempInput(const TempInput&) = delete;
  TempInput& operator=(const TempInput&) = delete;

  bool ok() const { return ok_; }
  std::string path() const { return path_; }

 private:
  char path_[32] = "/tmp/qvoracleXXXXXX";
  bool ok_ = false;
};

// nullopt when the command cannot run or exits with a failure.
inline std::optional<std::string> runFilter(const std::string& command, std::string_view input) {
  const TempInput file(input);
  if (!file.ok()) return std::nullopt;
  return commandOutput(command + " < " + file.path());
}

// A python3 program that reads all of stdin as `data` (bytes) and writes
// the bytes it leaves in `out`.
inline std::optional<std::string> python(const std::string& body, std::string_view input) {
  const TempInput script("import sys,base64,quopri,codecs\ndata=sys.stdin.buffer.read()\n" + body +
                         "\nsys.stdout.buffer.write(out)\n");
  if (!script.ok()) return std::nullopt;
  return runFilter("/usr/bin/python3 " + script.path(), input);
}

}  // namespace qvtest
