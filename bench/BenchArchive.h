#pragma once
// The archive the download and extraction benchmarks share: mixed
// compressible and random files in several folders, made once per run by
// the tests' zip script, size from $QV_BENCH_ZIP_MB (200 by default), plus
// the timed loop and median-time bookkeeping both benchmarks print their
// ratios from.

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

namespace benchzip {

inline std::uint64_t archiveBytes() {
  const char* mb = std::getenv("QV_BENCH_ZIP_MB");
  const long value = mb ? std::atol(mb) : 0;
  return static_cast<std::uint64_t>(value > 0 ? value : 200) << 20;
}

// A private folder removed at exit.
inline const std::filesystem::path& workFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(workFolder(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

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

// Seconds of each timed run, by benchmark name.
inline std::map<std::string, std::vector<double>>& times() {
  static std::map<std::string, std::vector<double>> all;
  return all;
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

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline void printRatio(const std::string& ours, const std::string& peer) {
  const double a = median(times()[ours]), b = median(times()[peer]);
  if (a <= 0 || b <= 0) return;
  std::printf("%s: %.3f s median, %s: %.3f s median, ratio ours/peer %.2f\n", ours.c_str(), a, peer.c_str(), b,
              a / b);
}

}  // namespace benchzip
