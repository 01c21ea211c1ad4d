#pragma once
// Side-by-side timing for every benchmark: each round runs our side and its
// outside peer once, in alternating order, so that both meet the same
// machine (this one's memory, disk cache and loopback figures swing by up
// to 2x between runs, and other programs come and go), and the figures
// compare the medians of the rounds.  Outputs are compared before anything
// is timed: a pair that does not do equal work is no comparison.
//
//   benchpair::compare(state, "crc32 vs zlib", bytes, target, ours, peer);
//
// ours and peer return their seconds (or nothing when they failed).  The
// summary prints each pair's rates (bytes per second, higher is better) and
// the ratio ours / peer, with the target it should meet.
//
// Rounds: $QV_BENCH_ROUNDS (default 5, never fewer than 5).  Quick mode
// ($QV_BENCH_QUICK, set by scripts/bench --quick) is for each program to
// read: it keeps its inputs small, so a run ends well within a minute.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace benchpair {

inline bool quick() {
  const char* text = std::getenv("QV_BENCH_QUICK");
  return text && *text && std::string(text) != "0";
}

inline int rounds() {
  const char* text = std::getenv("QV_BENCH_ROUNDS");
  return std::max(5, text ? std::atoi(text) : 5);
}

using Run = std::function<std::optional<double>()>;

// Seconds of one call of f, or nothing when f reports failure.
template <class F>
std::optional<double> timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  if (!f()) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A run of an in-memory computation: the seconds of one call of f, whose
// result the compiler must keep.
template <class F>
Run timing(F f) {
  return [f] {
    return timed([&] {
      benchmark::DoNotOptimize(f());
      return true;
    });
  };
}

// What ours must reach: a ratio of rates at least `atLeast` (0: no target).
struct Target {
  double atLeast = 0;
  std::string text;  // the target in words, as the report prints it
};

struct Pair {
  std::string ours;
  std::string peer;
  double bytes = 0;
  Target target;
  std::vector<double> oursSeconds;
  std::vector<double> peerSeconds;
};

inline std::deque<Pair>& pairs() {
  static std::deque<Pair> all;
  return all;
}

inline Pair& pairNamed(const std::string& ours, const std::string& peer) {
  for (Pair& p : pairs())
    if (p.ours == ours && p.peer == peer) return p;
  pairs().push_back({ours, peer, 0, {}, {}, {}});
  return pairs().back();
}

// The rounds of one comparison, as a Google Benchmark whose iterations are
// the rounds (register it with ->Iterations(rounds())->UseManualTime()).
// The iteration time is ours.
inline void compare(benchmark::State& state, const std::string& ours, const std::string& peer, double bytes,
                    Target target, const Run& runOurs, const Run& runPeer) {
  Pair& pair = pairNamed(ours, peer);
  pair.bytes = bytes;
  pair.target = std::move(target);
  bool oursFirst = pair.oursSeconds.size() % 2 == 0;
  for (auto _ : state) {
    std::optional<double> a, b;
    if (oursFirst) a = runOurs();
    b = runPeer();
    if (!oursFirst) a = runOurs();
    oursFirst = !oursFirst;
    if (!a || !b) {
      state.SkipWithError(((!a ? ours : peer) + " failed").c_str());
      return;
    }
    pair.oursSeconds.push_back(*a);
    pair.peerSeconds.push_back(*b);
    state.SetIterationTime(*a);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * static_cast<double>(state.iterations())));
}

// The same for several of our runs against one peer (say, one run per block
// size): each round runs them all and the peer, in an order that rotates
// from round to round.
struct Contender {
  std::string name;
  Run run;
};

inline void compareMany(benchmark::State& state, const std::string& peer, const Run& runPeer,
                        const std::vector<Contender>& ours, double bytes, const Target& target) {
  std::vector<Pair*> entries;
  for (const Contender& c : ours) {
    Pair& pair = pairNamed(c.name, peer);
    pair.bytes = bytes;
    pair.target = target;
    entries.push_back(&pair);
  }
  std::size_t round = 0;
  for (auto _ : state) {
    // Slot ours.size() is the peer's.
    std::vector<std::optional<double>> seconds(ours.size() + 1);
    for (std::size_t k = 0; k <= ours.size(); ++k) {
      const std::size_t slot = (k + round) % (ours.size() + 1);
      seconds[slot] = slot == ours.size() ? runPeer() : ours[slot].run();
      if (!seconds[slot]) {
        state.SkipWithError(((slot == ours.size() ? peer : ours[slot].name) + " failed").c_str());
        return;
      }
    }
    ++round;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      entries[i]->oursSeconds.push_back(*seconds[i]);
      entries[i]->peerSeconds.push_back(*seconds.back());
    }
    state.SetIterationTime(*seconds.front());
  }
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Stops the program when the two sides' outputs differ: what follows would
// time unequal work.
inline void requireEqual(bool equal, const std::string& what) {
  if (equal) return;
  std::fprintf(stderr, "outputs differ: %s\n", what.c_str());
  std::exit(1);
}

// One line per pair; each says which way is better, since other summaries
// in the same run compare times, where lower is.
inline void printSummary() {
  std::printf("\n%-34s %11s  %-30s %11s %7s %-7s %6s  %s\n", "ours", "MB/s", "peer", "MB/s", "ratio", "better",
              "rounds", "target");
  for (const Pair& p : pairs()) {
    const double a = median(p.oursSeconds), b = median(p.peerSeconds);
    if (a <= 0 || b <= 0) continue;
    const double ratio = b / a;  // rate ours / rate peer
    std::string verdict;
    if (p.target.atLeast > 0) verdict = (ratio >= p.target.atLeast ? "met: " : "MISSED: ") + p.target.text;
    std::printf("%-34s %11.1f  %-30s %11.1f %7.2f %-7s %6zu  %s\n", p.ours.c_str(), p.bytes / a / 1e6,
                p.peer.c_str(), p.bytes / b / 1e6, ratio, "higher", p.oursSeconds.size(), verdict.c_str());
  }
  std::printf("(medians of interleaved rounds; ratio = our rate / the peer's: higher is better)\n");
}

}  // namespace benchpair
