#pragma once
// The archive the download and extraction benchmarks share: mixed
// compressible and random files in several folders, made once per run by
// the tests' zip script, size from $QV_BENCH_ZIP_MB (200 by default, 16 in
// quick mode), and what both need to compare extracted trees and time runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchTimes.h"
#include "bench/Paired.h"
#include "bench/Processes.h"

namespace benchzip {

inline std::uint64_t archiveBytes() {
  const char* mb = std::getenv("QV_BENCH_ZIP_MB");
  const long value = mb ? std::atol(mb) : 0;
  return static_cast<std::uint64_t>(value > 0 ? value : benchpair::quick() ? 16 : 200) << 20;
}

using benchtimes::workFolder;

// Makes the archive at path once, of the zip script's kind "big" (many
// files) or "big-one" (one entry); reads it through so the page cache is
// warm.
inline void makeArchive(const std::filesystem::path& path, const std::string& kind = "big") {
  if (!std::filesystem::exists(path)) {
    const std::string command = "python3 '" QV_FIXTURES_DIR "/transfer/make_zip.py' '" + path.string() + "' " + kind +
                                " " + std::to_string(archiveBytes());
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

// True when the two folders hold the same relative paths, the files with
// the same bytes.
inline bool sameTrees(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto listing = [](const std::filesystem::path& root) {
    std::map<std::string, std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      files[std::filesystem::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : "")] = entry.path();
    return files;
  };
  const auto left = listing(a), right = listing(b);
  if (left.size() != right.size()) return false;
  for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
    if (l->first != r->first) return false;
    if (!l->first.ends_with('/') && !benchproc::sameFiles(l->second.string(), r->second.string())) return false;
  }
  return true;
}

// One run into an emptied folder of its own: emptying it before every run,
// for each side alike, lets each write into memory the kernel has just
// freed rather than into memory never touched before, which is several
// times slower on a virtual machine.  Only the run is timed.
template <class Run>
benchpair::Run intoEmptied(const std::filesystem::path& folder, Run run) {
  return [folder, run] {
    emptyFolder(folder);
    return benchpair::timed([&] { return run(folder); });
  };
}

}  // namespace benchzip
