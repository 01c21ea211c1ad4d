// The capture example page as a user runs it through the page host: the
// prepare dialog started, a 640 by 480 region dragged over the 1920 by 1080
// desktop, Enter, the JPEG written; against the same page whose user
// presses Esc as soon as the overlay is up.  Both pay the host's start, the
// plug-in's and the module's load, the prepare dialog and its real pause,
// so what the first costs beyond the second is the overlay's painting while
// the mouse moves, the editor and the image.  The two pages take turns, and
// their medians give the ratio; the target is under 2, and the program
// fails when the ratio misses it.
//
// QV_BENCH_CAPTURE_ROUNDS sets the number of turns (default 7).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchTimes.h"
#include "bench/BenchReporter.h"

namespace {

constexpr double kTarget = 2.0;
constexpr const char* kFinished = "capture page, drag and finish";
constexpr const char* kCancelled = "capture page, cancelled at once";

// The page's images go to the benchmark's own folder.
std::string page(const std::string& args) {
  return "TMPDIR='" + benchtimes::workFolder().string() + "' '" QV_DIST_DIR "/qvhost' --plugin '" QV_DIST_DIR
         "/npQVPlugin.so' --timeout 120 '" QV_SOURCE_DIR "/examples/capture.js' " + args + " >/dev/null";
}

void timedRun(benchmark::State& state, const std::string& name, const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) state.SkipWithError((name + " failed").c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchtimes::times()[name].push_back(seconds);
  if (name == kFinished) state.SetIterationTime(seconds);
}

// The two take turns, so both meet the same load of a shared machine.
void DragAndFinishAgainstCancel(benchmark::State& state) {
  for (auto _ : state) {
    timedRun(state, kCancelled, page("--cancel"));
    timedRun(state, kFinished, page(""));
  }
}

int rounds() {
  const char* text = std::getenv("QV_BENCH_CAPTURE_ROUNDS");
  return text ? std::max(1, std::atoi(text)) : 7;
}

BENCHMARK(DragAndFinishAgainstCancel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchreport::run();
  benchmark::Shutdown();
  const double finished = benchtimes::median(benchtimes::times()[kFinished]);
  const double cancelled = benchtimes::median(benchtimes::times()[kCancelled]);
  if (finished <= 0 || cancelled <= 0) {
    std::printf("capture page: no complete turn\n");
    return 1;
  }
  benchtimes::printRatio(kFinished, kCancelled);
  std::printf("capture page: time ratio %.2f (lower is better; target: under %.0f)\n", finished / cancelled, kTarget);
  return finished / cancelled < kTarget ? 0 : 1;
}
