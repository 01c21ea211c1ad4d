// Our checksums against their outside peers on the same 64 MiB buffer:
// TCRC32 against zlib's crc32, MD5 and SHA-1 against OpenSSL's EVP digests.
// Each pair prints MB/s for both and the ratio ours / peer (above 1 is
// faster than the peer).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "transfer/checksum/ChecksumKernels.h"
#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TMD5Checksum.h"
#include "transfer/checksum/TSHA1Checksum.h"
#include "bench/RateReporter.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 20;

const std::vector<unsigned char>& buffer() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(kBufferSize);
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i < b.size(); i += 8) {
      const std::uint64_t word = random();
      std::copy_n(reinterpret_cast<const unsigned char*>(&word), 8, b.data() + i);
    }
    return b;
  }();
  return bytes;
}

// Median MB/s of each benchmark, filled by the reporter, printed at the end.
std::map<std::string, double> g_rates;

template <typename Checksum>
void ours(benchmark::State& state) {
  checksum_kernels::forcePortable(state.range(0) != 0);
  const auto& bytes = buffer();
  for (auto _ : state) {
    Checksum checksum;
    checksum.update(bytes.data(), bytes.size());
    checksum.finish();
    benchmark::DoNotOptimize(checksum.result());
  }
  checksum_kernels::forcePortable(false);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void zlibCrc32(benchmark::State& state) {
  const auto& bytes = buffer();
  for (auto _ : state) {
    // zlib's crc32 counts in uInt, so a 64 MiB buffer goes in one call.
    benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void openssl(benchmark::State& state, const EVP_MD* md) {
  const auto& bytes = buffer();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx.get(), md, nullptr);
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void opensslMd5(benchmark::State& state) { openssl(state, EVP_md5()); }
void opensslSha1(benchmark::State& state) { openssl(state, EVP_sha1()); }

BENCHMARK(ours<TCRC32>)->Name("crc32/ours")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ours<TCRC32>)->Name("crc32/ours_portable")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(zlibCrc32)->Name("crc32/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK(ours<TMD5Checksum>)->Name("md5/ours")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(opensslMd5)->Name("md5/openssl")->Unit(benchmark::kMillisecond);
BENCHMARK(ours<TSHA1Checksum>)->Name("sha1/ours")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ours<TSHA1Checksum>)->Name("sha1/ours_portable")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(opensslSha1)->Name("sha1/openssl")->Unit(benchmark::kMillisecond);

void printRatios() {
  const std::pair<const char*, const char*> pairs[] = {{"crc32/ours", "crc32/zlib"},
                                                       {"crc32/ours_portable", "crc32/zlib"},
                                                       {"md5/ours", "md5/openssl"},
                                                       {"sha1/ours", "sha1/openssl"},
                                                       {"sha1/ours_portable", "sha1/openssl"}};
  std::printf("\n%-22s %12s %14s %12s %8s\n", "ours", "MB/s", "peer", "MB/s", "ratio");
  for (const auto& [mine, peer] : pairs) {
    if (!g_rates.count(mine) || !g_rates.count(peer)) continue;
    std::printf("%-22s %12.0f %14s %12.0f %8.2f\n", mine, g_rates[mine], peer, g_rates[peer],
                g_rates[mine] / g_rates[peer]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  buffer();  // built and paged in before any timing
  RateReporter reporter(g_rates, false);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printRatios();
  return 0;
}
