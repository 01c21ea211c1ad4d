// Pages through the page host against outside programs doing the same job,
// each pair in the same run, printing both median times and their ratio:
//  - the checksum example's MD5 of a file read piece by piece through the
//    page (mycrc.update with Uint8Arrays) against md5sum;
//  - a page that builds a 1 MiB binary string with += and hands it to
//    update_str against Python building the same string its own way (+=
//    costs Python the square of the length) and hashing its UTF-8 bytes;
//  - the host's start-up with the plug-in and an empty page against
//    `python3 -c pass`.
//
// QV_BENCH_PAGE_MB sets the checksummed file's size (64 by default).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTimes.h"

namespace {

std::uint64_t fileBytes() {
  const char* mb = std::getenv("QV_BENCH_PAGE_MB");
  const long value = mb ? std::atol(mb) : 0;
  return static_cast<std::uint64_t>(value > 0 ? value : 64) << 20;
}

// The checksummed file, made once and read through so the page cache is
// warm for both.
const std::string& dataFile() {
  static const std::string path = [] {
    const std::string p = (benchtimes::workFolder() / "data.bin").string();
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(2026);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t done = 0; done < fileBytes(); done += block.size() * sizeof block[0]) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof block[0]));
    }
    out.close();
    std::ifstream warm(p, std::ios::binary);
    std::vector<char> sink(1 << 20);
    while (warm.read(sink.data(), static_cast<std::streamsize>(sink.size()))) {
    }
    return p;
  }();
  return path;
}

std::string page(const std::string& script, const std::string& args = "") {
  return "'" QV_DIST_DIR "/qvhost' --plugin '" QV_DIST_DIR "/npQVPlugin.so' --timeout 600 '" + script + "' " + args;
}

void timedRun(benchmark::State& state, const std::string& name, const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system((command + " >/dev/null").c_str()) != 0) state.SkipWithError((name + " failed").c_str());
  benchtimes::times()[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// Runs the peer and ours by turns, each time under times()[name]: on a
// shared machine the load changes from one second to the next, and both
// should meet the same.
void pair(benchmark::State& state, const std::string& ours, const std::string& ourCommand, const std::string& peer,
          const std::string& peerCommand) {
  for (auto _ : state) {
    timedRun(state, peer, peerCommand);
    timedRun(state, ours, ourCommand);
  }
}

void Checksum(benchmark::State& state) {
  pair(state, "checksum page", page(QV_SOURCE_DIR "/examples/checksum.js", "'" + dataFile() + "'"), "md5sum",
       "md5sum '" + dataFile() + "'");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileBytes()));
}

void Concat(benchmark::State& state) {
  pair(state, "concat page", page(QV_SOURCE_DIR "/bench/pages/concat.js"), "concat python",
       "python3 -c \"import hashlib\ns = ''.join(chr((i * 7) & 0xff) for i in range(1048576))\n"
       "assert len(hashlib.md5(s.encode()).hexdigest()) == 32\"");
}

void StartUp(benchmark::State& state) {
  pair(state, "empty page", page(QV_SOURCE_DIR "/bench/pages/empty.js"), "python3 -c pass", "python3 -c pass");
}

// A fixed number of turns, each a whole program run: medians of several,
// briefly enough for CI.
BENCHMARK(Checksum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Concat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  dataFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The targets: within 10 times md5sum, under one second, within 5 times
  // Python's start-up.
  benchtimes::printRatio("checksum page", "md5sum");
  benchtimes::printRatio("concat page", "concat python");
  std::printf("concat page: %.3f s median (target: under 1 s)\n", benchtimes::median(benchtimes::times()["concat page"]));
  benchtimes::printRatio("empty page", "python3 -c pass");
  return 0;
}
