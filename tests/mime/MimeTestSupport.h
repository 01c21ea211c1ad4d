#pragma once

// Helpers shared by the MIME library's tests: random inputs, an outside
// oracle (python3 with its email, base64 and quopri modules) and a feeder
// that pushes input through an incremental coder in fixed-size chunks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/Base64Groups.h"
#include "mail/mime/CMimeCodeBase.h"
#include "mail/mime/QpKernels.h"
#include "tests/support/Command.h"

namespace mimetest {

inline std::string randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Text that looks like mail: mostly printable, with blanks, dots, CRLF line
// ends and some 8-bit bytes.
inline std::string randomText(std::size_t n, std::uint32_t seed) {
  static constexpr std::string_view kPool =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      \t\t..==?_,;:\"()<>@";
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) {
    const unsigned r = gen() % 100;
    if (r < 3)
      s += "\r\n";
    else if (r < 6)
      s += static_cast<char>(0x80 + gen() % 0x80);
    else
      s += kPool[gen() % kPool.size()];
  }
  s.resize(n);
  return s;
}

// `n` bytes made of pieces drawn from `pieces`: text for decoders, mixing
// well-formed codes with every irregular form they must take in stride.
inline std::string randomSoup(std::size_t n, std::uint32_t seed, const std::vector<std::string_view>& pieces) {
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) s += pieces[gen() % pieces.size()];
  s.resize(n);
  return s;
}

// A test that runs twice: with the processor's forms of the Base64 and
// quoted-printable inner loops, and with their portable forms forced.
class EachKernel : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { force(GetParam()); }
  void TearDown() override { force(false); }

 private:
  static void force(bool portable) {
    base64groups::forms::forcePortable(portable);
    qp_kernels::forcePortable(portable);
  }
};

inline std::string kernelName(const testing::TestParamInfo<bool>& info) { return info.param ? "Portable" : "Native"; }

// A temporary file that removes itself.
class TempFile {
 public:
  explicit TempFile(std::string_view contents) {
    char name[] = "/tmp/qvmime_test_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < contents.size()) {
        const ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
      }
      ::close(fd);
    }
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `/usr/bin/python3 script` with `input` on its standard input and gives its
// standard output (bytes).  The script reads sys.stdin.buffer and writes
// sys.stdout.buffer.
inline std::string python(std::string_view script, std::string_view input, int* status = nullptr) {
  TempFile in(input);
  TempFile code(script);
  const std::string command = "/usr/bin/python3 " + code.path() + " < " + in.path();
  return qvtest::runCommand(command, status);
}

// Applies the python3 function `lambdaText` (bytes to bytes; the modules
// base64, binascii, quopri, email and email.header are imported) to each
// input in one interpreter run, since starting python3 is slow.  An empty
// result list means the run failed.
inline std::vector<std::string> pythonMap(std::string_view lambdaText,
                                          const std::vector<std::string>& inputs) {
  std::string framed;
  for (const auto& in : inputs) {
    const auto n = static_cast<std::uint32_t>(in.size());
    for (int b = 0; b < 4; ++b) framed += static_cast<char>((n >> (8 * b)) & 0xFF);
    framed += in;
  }
  const std::string script =
      std::string(
          "import sys, struct, base64, binascii, quopri, email, email.header, email.utils, email.policy\n"
          "f = ") +
      std::string(lambdaText) +
      "\n"
      "data = sys.stdin.buffer.read(); i = 0\n"
      "while i < len(data):\n"
      "    n = struct.unpack('<I', data[i:i+4])[0]; x = data[i+4:i+4+n]; i += 4 + n\n"
      "    y = f(x)\n"
      "    sys.stdout.buffer.write(struct.pack('<I', len(y)) + y)\n";
  const std::string out = python(script, framed);
  std::vector<std::string> results;
  std::size_t at = 0;
  while (at + 4 <= out.size()) {
    std::uint32_t n = 0;
    for (int b = 0; b < 4; ++b)
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(out[at + b])) << (8 * b);
    if (at + 4 + n > out.size()) break;
    results.push_back(out.substr(at + 4, n));
    at += 4 + n;
  }
  if (results.size() != inputs.size()) results.clear();
  return results;
}

// Pushes `input` through `step(ptr, len, out)` in chunks of `chunk` bytes,
// appending what each step writes; `step` returns the bytes written.
template <typename Step>
std::string feedInChunks(std::string_view input, std::size_t chunk, Step step) {
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    const std::size_t len = std::min(chunk, input.size() - at);
    std::string piece(len * 2 + 64, '\0');
    const auto written =
        step(reinterpret_cast<const unsigned char*>(input.data() + at), static_cast<std::int64_t>(len),
             piece.data(), static_cast<std::int64_t>(piece.size()));
    out.append(piece.data(), static_cast<std::size_t>(written));
  }
  return out;
}

// Runs `coder` once over `in` in the direction asked, into a buffer of the
// coder's own length bound, and checks the bound with a guard byte after it.
inline std::string runCoder(CMimeCodeBase& coder, std::string_view in, bool encode,
                            bool* withinBound = nullptr) {
  coder.SetInput(in.data(), static_cast<std::int32_t>(in.size()));
  coder.isEncoding = encode;
  const std::int32_t bound = coder.GetLength();
  if (bound < 0) return "<failed>";
  std::string buf(static_cast<std::size_t>(bound) + 1, '\x5A');
  const std::int32_t n = coder.Run(buf.data(), bound);
  if (withinBound) *withinBound = n >= 0 && n <= bound && buf[static_cast<std::size_t>(bound)] == '\x5A';
  if (n < 0) return "<failed>";
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// Expects `coder` to decode `text` into `reference`, and into each room
// given to the first `room` bytes of it, writing nothing past the room.
inline void expectDecodesAs(CMimeCodeBase& coder, std::string_view text, const std::string& reference,
                            const std::vector<std::int32_t>& rooms) {
  EXPECT_EQ(runCoder(coder, text, false), reference);
  for (const std::int32_t room : rooms) {
    SCOPED_TRACE(room);
    coder.SetInput(text.data(), static_cast<std::int32_t>(text.size()));
    std::string out(static_cast<std::size_t>(room) + 1, '#');
    EXPECT_EQ(coder.Decode(out.data(), room), room);
    EXPECT_EQ(out.substr(0, static_cast<std::size_t>(room)), reference.substr(0, static_cast<std::size_t>(room)));
    EXPECT_EQ(out.back(), '#');
  }
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace mimetest
