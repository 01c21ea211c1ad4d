#pragma once
// The archive the download and extraction benchmarks share: mixed
// compressible and random files in several folders, made once per run by
// the tests' zip script, size from $QV_BENCH_ZIP_MB (200 by default), and
// the timed loop both benchmarks print their ratios from.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchTimes.h"

namespace benchzip {

inline std::uint64_t archiveBytes() {
  const char* mb = std::getenv("QV_BENCH_ZIP_MB");
  const long value = mb ? std::atol(mb) : 0;
  return static_cast<std::uint64_t>(value > 0 ? value : 200) << 20;
}

using benchtimes::median;
using benchtimes::printRatio;
using benchtimes::times;
using benchtimes::workFolder;

// Makes the archive at path once; reads it through so the page cache is warm.
inline void makeArchive(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) {
    const std::string command = "python3 '" QV_FIXTURES_DIR "/transfer/make_zip.py' '" + path.string() + "' big " +
                                std::to_string(archiveBytes());
    if (std::system(command.c_str()) != 0) std::abort();
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

inline void emptyFolder(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
}

// Times each run of run(folder) into an emptied folder of its own, under
// times()[name].  Emptying it before every run, for each peer alike, lets
// each write into memory the kernel has just freed rather than into memory
// never touched before, which is several times slower on this machine.
template <class Run>
void timedRuns(benchmark::State& state, const char* name, Run run) {
  const auto out = workFolder() / name;
  for (auto _ : state) {
    state.PauseTiming();
    emptyFolder(out);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!run(out)) state.SkipWithError((std::string(name) + " failed").c_str());
    times()[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(archiveBytes()));
}

}  // namespace benchzip
