// Our checksums against their outside peers on the same 64 MiB buffer, side
// by side: CRC-32 (the form the processor picks, and the 128-bit carry-less
// and the portable forms) against zlib's crc32 and against merely reading
// the buffer with the widest loads the processor has, the machine's limit;
// MD5 and SHA-1 against OpenSSL's EVP digests.  Each pair's results are
// compared before it is timed.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Paired.h"
#include "bench/BenchReporter.h"
#include "transfer/checksum/ChecksumKernels.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TMD5Checksum.h"
#include "transfer/checksum/TSHA1Checksum.h"

namespace {

// The one input for every pair: each side's rate in the summary is these bytes divided by its
// median seconds.
constexpr std::size_t kBufferSize = std::size_t{64} << 20;

const std::vector<std::uint8_t>& buffer() {
  // Built on first call with a fixed seed, so every run and every side checksums the same bytes.
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kBufferSize);
    std::mt19937_64 random(42);
    // The size is a multiple of 8, so the loop fills whole 64-bit words and never writes past the
    // end.
    for (std::size_t i = 0; i < b.size(); i += 8) {
      const std::uint64_t word = random();
      std::copy_n(reinterpret_cast<const std::uint8_t*>(&word), 8, b.data() + i);
    }
    return b;
  }();
  return bytes;
}

// ---- what each side computes

using Kernel = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

// TCRC32 itself where the dispatcher picks; a named form otherwise.
std::uint32_t oursCrc(Kernel kernel) {
  const auto& b = buffer();
  // With no kernel the TCRC32 object is used, as the dispatcher chooses; the inversion gives the
  // same value zlib's crc32 returns, which crcPair checks before timing.
  if (!kernel) {
    TCRC32 crc;
    crc.update(b.data(), b.size());
    return ~crc.value();
  }
  // The named kernels work on the raw register: starting from all ones and inverting at the end is
  // the standard CRC-32 conditioning that zlib applies itself.
  return ~kernel(0xFFFFFFFFu, b.data(), b.size());
}

std::uint32_t zlibCrc() {
  const auto& b = buffer();
  // A start of 0 is zlib's initial value; 64 MiB fits in uInt, so the cast loses nothing.
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Every byte of the buffer through the widest loads there are, folded so
// that the compiler cannot drop them: what any checksum must at least pay.
#if defined(__x86_64__)
__attribute__((target("avx512f"))) std::uint64_t readWide512(const std::uint8_t* p, std::size_t n) {
  __m512i a = _mm512_setzero_si512(), b = a, c = a, d = a;
  // Four independent accumulators let loads overlap instead of waiting on one chain of xors; only
  // whole 256-byte blocks are read, and 64 MiB leaves no tail.
  for (std::size_t i = 0; i + 256 <= n; i += 256) {
    a = _mm512_xor_si512(a, _mm512_loadu_si512(p + i));
    b = _mm512_xor_si512(b, _mm512_loadu_si512(p + i + 64));
    c = _mm512_xor_si512(c, _mm512_loadu_si512(p + i + 128));
    d = _mm512_xor_si512(d, _mm512_loadu_si512(p + i + 192));
  }
  // The aligned store below needs a 64-byte aligned address.
  alignas(64) std::uint64_t words[8];
  _mm512_store_si512(words, _mm512_xor_si512(_mm512_xor_si512(a, b), _mm512_xor_si512(c, d)));
  // Folding two words is enough to keep every load live; the value itself is only passed to
  // DoNotOptimize, never compared.
  return words[0] ^ words[7];
}

__attribute__((target("avx2"))) std::uint64_t readWide256(const std::uint8_t* p, std::size_t n) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  for (std::size_t i = 0; i + 128 <= n; i += 128) {
    a = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    b = _mm256_xor_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
    c = _mm256_xor_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64)));
    d = _mm256_xor_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96)));
  }
  const __m256i all = _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
  return static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0) ^ _mm256_extract_epi64(all, 3));
}
#endif

std::uint64_t readWide() {
  const auto& b = buffer();
#if defined(__x86_64__)
  // Readies the processor feature data before the checks; the widest available form is chosen at
  // run time.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return readWide512(b.data(), b.size());
  if (__builtin_cpu_supports("avx2")) return readWide256(b.data(), b.size());
#endif
  // Fallback for other processors: 8-byte loads through memcpy, with no alignment assumed.
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    sum ^= w;
  }
  return sum;
}

template <class Checksum>
std::string oursDigest() {
  Checksum checksum;
  checksum.update(buffer().data(), buffer().size());
  checksum.finish();
  // result() must be lowercase hex, as opensslDigest builds it, for requireEqual to pass.
  return checksum.result();
}

std::string opensslDigest(const EVP_MD* md) {
  // The context is freed on every return.
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  EVP_DigestUpdate(ctx.get(), buffer().data(), buffer().size());
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  // Each byte becomes two lowercase hex digits, high nibble first: 0xA5 gives "a5".
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// ---- the pairs

void crcPair(benchmark::State& state, const char* name, Kernel kernel, benchpair::Target target) {
  // Stops the program before any timing when the two CRCs differ; a null kernel means the
  // dispatched TCRC32.
  benchpair::requireEqual(oursCrc(kernel) == zlibCrc(), std::string(name) + " against zlib");
  benchpair::compare(state, name, "zlib crc32", kBufferSize, std::move(target),
                     benchpair::timing([=] { return oursCrc(kernel); }), benchpair::timing(zlibCrc));
}

void registerAll() {
  using benchpair::Target;
  const auto add = [](const char* name, auto body) {
    // Each iteration is one interleaved round, so there are at least 15; the iteration time is
    // ours, set by compare.
    benchmark::RegisterBenchmark(name, body)
        ->Iterations(benchpair::rounds() * 3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("crc32/ours_vs_zlib", [](benchmark::State& s) {
    // The ratio is zlib's seconds over ours: zlib at 0.2 s and ours at 0.05 s gives 4.0, met.
    crcPair(s, "crc32 (dispatched)", nullptr, Target{4.0, "at least 4x zlib"});
  });
  add("crc32/ours_vs_reading", [](benchmark::State& s) {
    // 1/1.3 is about 0.77: with reading at 10 ms, ours may take up to 13 ms, since 10/13 is 0.77.
    benchpair::compare(s, "crc32 (dispatched)", "reading with wide loads", kBufferSize,
                       Target{1 / 1.3, "within 1.3x the time of reading"},
                       benchpair::timing([] { return oursCrc(nullptr); }), benchpair::timing(readWide));
  });
  // Registered only when the processor has the instructions, so the kernel is never called where
  // it cannot run; an empty target prints no verdict.
  if (checksum_kernels::cpuHasVpclmul())
    add("crc32/vpclmul_vs_zlib",
        [](benchmark::State& s) { crcPair(s, "crc32 512-bit carry-less", checksum_kernels::crc32Vpclmul, {}); });
  if (checksum_kernels::cpuHasPclmul())
    add("crc32/pclmul_vs_zlib",
        [](benchmark::State& s) { crcPair(s, "crc32 128-bit carry-less", checksum_kernels::crc32Pclmul, {}); });
  add("crc32/portable_vs_zlib",
      [](benchmark::State& s) { crcPair(s, "crc32 portable", checksum_kernels::crc32Portable, {}); });
  add("md5/ours_vs_openssl", [](benchmark::State& s) {
    benchpair::requireEqual(oursDigest<TMD5Checksum>() == opensslDigest(EVP_md5()), "md5");
    // Ours must reach at least 90 % of OpenSSL's rate.
    benchpair::compare(s, "md5", "OpenSSL md5", kBufferSize, Target{0.9, "at least 0.9 of OpenSSL"},
                       benchpair::timing(oursDigest<TMD5Checksum>),
                       benchpair::timing([] { return opensslDigest(EVP_md5()); }));
  });
  add("sha1/ours_vs_openssl", [](benchmark::State& s) {
    benchpair::requireEqual(oursDigest<TSHA1Checksum>() == opensslDigest(EVP_sha1()), "sha1");
    benchpair::compare(s, "sha1", "OpenSSL sha1", kBufferSize, Target{0.9, "at least 0.9 of OpenSSL"},
                       benchpair::timing(oursDigest<TSHA1Checksum>),
                       benchpair::timing([] { return opensslDigest(EVP_sha1()); }));
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program before the 64 MiB buffer is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  buffer();  // built and paged in before any timing
  registerAll();
  benchreport::run();
  benchmark::Shutdown();
  // Prints the medians the pairs gathered; the exit code is 0 whatever the verdicts say.
  benchpair::printSummary();
  return 0;
}
