// The codec object's hot paths against their outside peers on the same
// input: Base64 against OpenSSL's block coder, charset conversion against
// one bare iconv call into a buffer sized in advance.  Prints ours/peer.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "mail/EncodeCodecs.h"

namespace {

const std::string& input() {
  static const std::string bytes = [] {
    std::mt19937 random(1);
    std::string b(8 << 20, '\0');
    for (char& c : b) c = static_cast<char>(random());
    return b;
  }();
  return bytes;
}

const std::string& encodedInput() {
  static const std::string text = encode::encodeBase64Lines(input(), 0);
  return text;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}

void Base64Encode_ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encode::encodeBase64Lines(input(), 76));
  setBytes(state);
}

void Base64Encode_peer(benchmark::State& state) {
  std::string out(input().size() / 3 * 4 + 8, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                             reinterpret_cast<const unsigned char*>(input().data()),
                                             static_cast<int>(input().size())));
  }
  setBytes(state);
}

void Base64Decode_ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encode::decodeBase64(encodedInput()));
  setBytes(state);
}

void Base64Decode_peer(benchmark::State& state) {
  std::string out(encodedInput().size() / 4 * 3 + 8, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                             reinterpret_cast<const unsigned char*>(encodedInput().data()),
                                             static_cast<int>(encodedInput().size())));
  }
  setBytes(state);
}

void Charset_ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encode::encodeCharset(input(), "latin1", "utf-8"));
  setBytes(state);
}

void Charset_peer(benchmark::State& state) {
  std::string out(input().size() * 2, '\0');
  for (auto _ : state) {
    iconv_t cd = iconv_open("utf-8", "latin1");
    char* in = const_cast<char*>(input().data());
    size_t inLeft = input().size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    benchmark::DoNotOptimize(outPtr);
  }
  setBytes(state);
}

// Remembers each run's median time and prints ours/peer per pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times_[name.substr(0, name.find('_'))][name.find("_ours") != std::string::npos] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [pair, times] : times_) {
      if (times.count(true) && times.count(false) && times.at(false) > 0) {
        std::printf("%s ours/peer: %.2f\n", pair.c_str(), times.at(true) / times.at(false));
      }
    }
  }

 private:
  std::map<std::string, std::map<bool, double>> times_;
};

}  // namespace

BENCHMARK(Base64Encode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Encode_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(Charset_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Charset_peer)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
