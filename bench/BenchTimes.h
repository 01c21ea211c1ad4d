#pragma once
// What the benchmarks that time whole runs share: a private work folder
// removed at exit, each run's seconds by benchmark name, the line that
// prints ours against the peer by their median times, and the verdict on a
// time ratio's target.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

namespace benchtimes {

// A private folder removed at exit.  The removal is registered once the
// folder's name is built, so that it runs before that name is destroyed.
inline const std::filesystem::path& workFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(workFolder(), ignored);
  }) == 0;
  (void)removedAtExit;
  return folder;
}

// Seconds of each timed run, by benchmark name.
inline std::map<std::string, std::vector<double>>& times() {
  static std::map<std::string, std::vector<double>> all;
  return all;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times: lower is better, and the line says so.
inline void printRatio(const std::string& ours, const std::string& peer) {
  const double a = median(times()[ours]), b = median(times()[peer]);
  if (a <= 0 || b <= 0) return;
  std::printf("%s: %.3f s median, %s: %.3f s median, time ratio ours/peer %.2f (lower is better)\n", ours.c_str(), a,
              peer.c_str(), b, a / b);
}

// Prints ours against the peer and, under `label`, their time ratio with
// its target (under `under`).  True when the ratio meets it; false when it
// misses, or when either side has no complete run to give a median.
inline bool ratioUnder(const std::string& label, const std::string& ours, const std::string& peer, double under) {
  const double a = median(times()[ours]), b = median(times()[peer]);
  if (a <= 0 || b <= 0) {
    std::printf("%s: no complete turn\n", label.c_str());
    return false;
  }
  printRatio(ours, peer);
  std::printf("%s: time ratio %.2f (lower is better; target: under %g)\n", label.c_str(), a / b, under);
  return a / b < under;
}

}  // namespace benchtimes
