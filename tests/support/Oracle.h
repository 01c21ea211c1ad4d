#pragma once
// Runs an outside tool as an oracle: the input bytes go to its standard
// input (through a temporary file) and its standard output comes back.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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
  const std::string line = command + " < " + file.path();
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return bytes;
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
