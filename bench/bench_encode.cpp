// The codec object's hot paths against their outside peers on equal work,
// side by side: Base64 against OpenSSL's coder, producing the same text
// (76-character lines ended by CRLF, or one unbroken line) into an output
// sized once per call, as ours is, and decoding it back; charset conversion
// against one bare iconv call into a buffer sized in advance;
// quoted-printable of binary data against GMime's encoder, whose text
// differs from ours (its literals, its line ends) and decodes to the same
// bytes, except that GMime makes each CR LF pair a LF.  Each pair's outputs are compared before it is timed; rates count
// input bytes.

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>

#include "bench/Paired.h"
#include "bench/BenchReporter.h"
#include "mail/EncodeCodecs.h"

namespace {

constexpr std::size_t kLineBytes = 57;  // one 76-character line

// Small enough that each side's output, allocated per call as the codecs'
// callers do, comes back from the heap warm: the first touch of fresh
// memory, which costs either side the same, would otherwise dwarf the work.
std::size_t inputSize() { return benchpair::quick() ? 1 << 20 : 4 << 20; }

const std::string& input() {
  static const std::string bytes = [] {
    std::mt19937 random(1);
    std::string b(inputSize(), '\0');
    for (char& c : b) c = static_cast<char>(random());
    return b;
  }();
  return bytes;
}

const std::string& lined() {
  static const std::string text = encode::encodeBase64Lines(input(), 76);
  return text;
}

const std::string& unbroken() {
  static const std::string text = encode::encodeBase64Lines(input(), 0);
  return text;
}

const auto* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
auto* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// ---- OpenSSL doing what ours does

// A line at a time, CRLF after each full one; EVP_EncodeBlock ends what it
// writes with a NUL, which the line break then overwrites.
std::string opensslEncodeLines(const std::string& in) {
  const std::size_t lines = (in.size() + kLineBytes - 1) / kLineBytes;
  std::string out((in.size() + 2) / 3 * 4 + 2 * (in.size() / kLineBytes) + 1, '\0');
  unsigned char* o = bytesOf(out);
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t at = line * kLineBytes;
    const std::size_t n = std::min(kLineBytes, in.size() - at);
    o += EVP_EncodeBlock(o, bytesOf(in) + at, static_cast<int>(n));
    if (n == kLineBytes) {
      *o++ = '\r';
      *o++ = '\n';
    }
  }
  out.resize(static_cast<std::size_t>(o - bytesOf(out)));
  return out;
}

std::string opensslEncode(const std::string& in) {
  std::string out((in.size() + 2) / 3 * 4 + 1, '\0');
  out.resize(static_cast<std::size_t>(EVP_EncodeBlock(bytesOf(out), bytesOf(in), static_cast<int>(in.size()))));
  return out;
}

// The streaming decoder skips the line breaks, as ours does.
std::string opensslDecodeLines(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::unique_ptr<EVP_ENCODE_CTX, void (*)(EVP_ENCODE_CTX*)> ctx(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  EVP_DecodeInit(ctx.get());
  int n = 0, tail = 0;
  EVP_DecodeUpdate(ctx.get(), bytesOf(out), &n, bytesOf(text), static_cast<int>(text.size()));
  EVP_DecodeFinal(ctx.get(), bytesOf(out) + n, &tail);
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// The block decoder counts the bytes of padding too.
std::string opensslDecode(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(bytesOf(out), bytesOf(text), static_cast<int>(text.size()));
  const std::size_t pads = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n) - pads);
  return out;
}

std::string iconvLatin1ToUtf8(const std::string& in) {
  std::string out(in.size() * 2, '\0');
  iconv_t cd = iconv_open("utf-8", "latin1");
  char* from = const_cast<char*>(in.data());
  std::size_t fromLeft = in.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  iconv(cd, &from, &fromLeft, &to, &toLeft);
  iconv_close(cd);
  out.resize(out.size() - toLeft);
  return out;
}

// GMime's encoder writes the line break of a CR LF pair as LF alone.
std::string withLfLineEnds(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') out += bytes[i];
  return out;
}

std::string gmimeQuotedPrintable(const std::string& in) {
  std::string out(GMIME_QP_ENCODE_LEN(in.size()), '\0');
  int state = -1;
  guint32 save = 0;
  out.resize(g_mime_encoding_quoted_encode_close(bytesOf(in), in.size(), bytesOf(out), &state, &save));
  return out;
}

// ---- the pairs

template <class Ours, class Peer>
void pair(benchmark::State& state, const std::string& ours, const std::string& peer, benchpair::Target target,
          Ours runOurs, Peer runPeer) {
  benchpair::requireEqual(runOurs() == runPeer(), ours + " against " + peer);
  benchpair::compare(state, ours, peer, static_cast<double>(input().size()), std::move(target),
                     benchpair::timing(runOurs), benchpair::timing(runPeer));
}

void registerAll() {
  const benchpair::Target asFast{1.0, "at least OpenSSL's rate"};
  const auto add = [](const char* name, auto body) {
    benchmark::RegisterBenchmark(name, body)
        ->Iterations(benchpair::rounds() * 6)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("base64/encode_lines", [=](benchmark::State& s) {
    pair(
        s, "base64 encode, 76-char lines", "OpenSSL, same lines", asFast,
        [] { return encode::encodeBase64Lines(input(), 76); }, [] { return opensslEncodeLines(input()); });
  });
  add("base64/encode", [=](benchmark::State& s) {
    pair(
        s, "base64 encode, one line", "OpenSSL EncodeBlock", asFast,
        [] { return encode::encodeBase64Lines(input(), 0); }, [] { return opensslEncode(input()); });
  });
  add("base64/decode_lines", [=](benchmark::State& s) {
    pair(
        s, "base64 decode, 76-char lines", "OpenSSL DecodeUpdate", asFast, [] { return encode::decodeBase64(lined()); },
        [] { return opensslDecodeLines(lined()); });
  });
  add("base64/decode", [=](benchmark::State& s) {
    pair(
        s, "base64 decode, one line", "OpenSSL DecodeBlock", asFast, [] { return encode::decodeBase64(unbroken()); },
        [] { return opensslDecode(unbroken()); });
  });
  add("qp/encode_binary", [](benchmark::State& s) {
    const auto ours = [] { return encode::encodeQPBinary(input()); };
    const auto peer = [] { return gmimeQuotedPrintable(input()); };
    benchpair::requireEqual(encode::decodeQP(ours()) == input() && encode::decodeQP(peer()) == withLfLineEnds(input()),
                            "quoted-printable of binary data against GMime");
    benchpair::compare(s, "quoted-printable, binary data", "GMime quoted encoder", static_cast<double>(input().size()),
                       {}, benchpair::timing(ours), benchpair::timing(peer));
  });
  add("charset/latin1_to_utf8", [](benchmark::State& s) {
    pair(
        s, "charset latin1 to utf-8", "bare iconv", {},
        [] { return encode::encodeCharset(input(), "latin1", "utf-8"); }, [] { return iconvLatin1ToUtf8(input()); });
  });
}

}  // namespace

int main(int argc, char** argv) {
  g_mime_init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  input();
  lined();
  unbroken();
  registerAll();
  benchreport::run();
  benchmark::Shutdown();
  benchpair::printSummary();
  return 0;
}
