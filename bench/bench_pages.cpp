// Pages through the page host against outside programs doing the same job,
// each pair in the same run, in rounds whose order alternates, printing both
// median times and their ratio (times: lower is better):
//  - the checksum example's MD5 of a file read piece by piece through the
//    page (mycrc.update with Uint8Arrays) against md5sum;
//  - a page that builds a 1 MiB binary string with += and hands it to
//    update_str against Python building the same string its own way (+=
//    costs Python the square of the length) and hashing its UTF-8 bytes;
//  - the host's start-up with the plug-in and an empty page against
//    Python's start-up (`python3 -c pass`).
// Each pair's outputs (the two MD5 digests) are compared before anything is
// timed.  Python is Debian's interpreter, named by its path: a `python3`
// found on PATH may be a version manager's shim, whose own start-up (over a
// second here) would be timed instead of Python's.
//
// QV_BENCH_PAGE_MB sets the checksummed file's size (64 by default).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchReporter.h"
#include "bench/BenchTimes.h"
#include "bench/Processes.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

using Command = std::vector<std::string>;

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

Command page(const std::string& script, const std::vector<std::string>& args = {}) {
  Command command = {QV_DIST_DIR "/qvhost", "--plugin", QV_DIST_DIR "/npQVPlugin.so", "--timeout", "600", script};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

const Command& checksumPage() {
  static const Command command = page(QV_SOURCE_DIR "/examples/checksum.js", {dataFile()});
  return command;
}
const Command& md5sum() {
  static const Command command = {"md5sum", dataFile()};
  return command;
}
const Command& concatPage() {
  static const Command command = page(QV_SOURCE_DIR "/bench/pages/concat.js");
  return command;
}
const Command& concatPython() {
  static const Command command = {kPython, "-c",
                                  "import hashlib\n"
                                  "s = ''.join(chr((i * 7) & 0xff) for i in range(1048576))\n"
                                  "print(hashlib.md5(s.encode()).hexdigest())"};
  return command;
}

// The first word a run printed: both sides of a pair print their digest
// first.
std::string firstWord(const Command& command) {
  const std::string out = (benchtimes::workFolder() / "output.txt").string();
  if (benchproc::run(command, out).status != 0) return "(failed: " + command[0] + ")";
  std::ifstream in(out);
  std::string word;
  in >> word;
  return word;
}

// Stops the program when a pair's sides disagree: what follows would time
// unequal work.
void requireSameDigest(const Command& ours, const Command& peer) {
  const std::string a = firstWord(ours), b = firstWord(peer);
  if (a.size() == 32 && a == b) return;
  std::fprintf(stderr, "outputs differ: %s printed %s, %s printed %s\n", ours[5].c_str(), a.c_str(), peer[0].c_str(),
               b.c_str());
  std::exit(1);
}

void timedRun(benchmark::State& state, const std::string& name, const Command& command) {
  const benchproc::Outcome outcome = benchproc::run(command);
  if (outcome.status != 0) state.SkipWithError((name + " failed").c_str());
  benchtimes::times()[name].push_back(outcome.seconds);
}

// Runs ours and the peer by turns, each time under times()[name], the one
// that goes first changing from round to round: on a shared machine the
// load changes from one second to the next, and both should meet the same.
void pair(benchmark::State& state, const std::string& ours, const Command& ourCommand, const std::string& peer,
          const Command& peerCommand) {
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) timedRun(state, ours, ourCommand);
    timedRun(state, peer, peerCommand);
    if (!oursFirst) timedRun(state, ours, ourCommand);
    oursFirst = !oursFirst;
  }
}

void Checksum(benchmark::State& state) {
  pair(state, "checksum page", checksumPage(), "md5sum", md5sum());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileBytes()));
}

void Concat(benchmark::State& state) { pair(state, "concat page", concatPage(), "concat python", concatPython()); }

void StartUp(benchmark::State& state) {
  pair(state, "empty page", page(QV_SOURCE_DIR "/bench/pages/empty.js"), "python3 -c pass", {kPython, "-c", "pass"});
}

// A fixed number of turns, each a whole program run: medians of several,
// briefly enough for CI.
BENCHMARK(Checksum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(Concat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  requireSameDigest(checksumPage(), md5sum());
  requireSameDigest(concatPage(), concatPython());
  benchreport::run();
  benchmark::Shutdown();
  // The targets: within 10 times md5sum, under one second, within 5 times
  // Python's start-up.
  benchtimes::printRatio("checksum page", "md5sum");
  benchtimes::printRatio("concat page", "concat python");
  if (const double concat = benchtimes::median(benchtimes::times()["concat page"]); concat > 0)
    std::printf("concat page: %.3f s median (lower is better; target: under 1 s)\n", concat);
  benchtimes::printRatio("empty page", "python3 -c pass");
  return 0;
}
