// The capture example page as a user runs it through the page host: the
// prepare dialog started, a region over 90 % of the screen dragged, Enter,
// the JPEG written; against the same page whose user presses Esc as soon
// as the overlay is up.  Both pay the host's start, the plug-in's and the
// module's load, the prepare dialog and its real pause, the frozen screen
// and the overlay's first paint, so what the first costs beyond the second
// is the overlay's painting while the mouse moves, the editor and the
// image.  That must not grow with the screen: the pair runs at 1920 by
// 1080 and at 3840 by 2160, the two pages of a size taking turns, and at
// each size their medians give the ratio.  The target is under 2 at both,
// and the program fails when a ratio misses it.
//
// Screens too small for the magnifier to keep clear of the cursor must
// not lag either (it hopped between corners, pausing at every step, and a
// 30-pixel drag in the corner took 13 to 17 seconds): the same page drags
// 30 pixels from the top-left corner on screens 100 pixels high and 100
// wide, each against the same drag on a screen 200 pixels high, taking
// turns; the target for their ratio is under 2 as well.
//
// QV_BENCH_CAPTURE_ROUNDS sets the number of turns (default 7, 3 with
// QV_BENCH_QUICK).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/BenchTimes.h"
#include "bench/BenchReporter.h"
#include "bench/Paired.h"

namespace {

constexpr double kTarget = 2.0;

struct Screen {
  int width, height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
  std::string finished() const { return "capture page " + name() + ", drag over 90 % and finish"; }
  std::string cancelled() const { return "capture page " + name() + ", cancelled at once"; }
};

constexpr Screen kScreens[] = {{1920, 1080}, {3840, 2160}};
constexpr Screen kThinScreens[] = {{8192, 100}, {100, 8192}};
constexpr Screen kTwoHundredHigh{8192, 200};
constexpr const char* kCornerDrag = "10 10 40 40";

std::string thinDrag(const Screen& s) { return "capture page " + s.name() + ", 30-pixel drag in the corner"; }

// The page's images go to the benchmark's own folder.
std::string page(const Screen& screen, const std::string& args) {
  return "TMPDIR='" + benchtimes::workFolder().string() + "' '" QV_DIST_DIR "/qvhost' --plugin '" QV_DIST_DIR
         "/npQVPlugin.so' --timeout 600 '" QV_SOURCE_DIR "/examples/capture.js' --screen=" + screen.name() + " " +
         args + " >/dev/null";
}

// From 5 % to 95 % of each side.
std::string dragOver90Percent(const Screen& s) {
  return std::to_string(s.width / 20) + " " + std::to_string(s.height / 20) + " " +
         std::to_string(s.width - s.width / 20) + " " + std::to_string(s.height - s.height / 20);
}

void timedRun(benchmark::State& state, const std::string& name, const std::string& command, bool timed) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) state.SkipWithError((name + " failed").c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchtimes::times()[name].push_back(seconds);
  if (timed) state.SetIterationTime(seconds);
}

// The two take turns, so both meet the same load of a shared machine.
void DragAndFinishAgainstCancel(benchmark::State& state) {
  const Screen& screen = kScreens[state.range(0)];
  for (auto _ : state) {
    timedRun(state, screen.cancelled(), page(screen, "--cancel"), false);
    timedRun(state, screen.finished(), page(screen, dragOver90Percent(screen)), true);
  }
}

void ThinScreenAgainstTwoHundredPixels(benchmark::State& state) {
  const Screen& thin = kThinScreens[state.range(0)];
  for (auto _ : state) {
    timedRun(state, thinDrag(kTwoHundredHigh), page(kTwoHundredHigh, kCornerDrag), false);
    timedRun(state, thinDrag(thin), page(thin, kCornerDrag), true);
  }
}

int rounds() {
  const char* text = std::getenv("QV_BENCH_CAPTURE_ROUNDS");
  if (text) return std::max(1, std::atoi(text));
  return benchpair::quick() ? 3 : 7;
}

BENCHMARK(DragAndFinishAgainstCancel)
    ->DenseRange(0, static_cast<int>(std::size(kScreens)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(rounds());
BENCHMARK(ThinScreenAgainstTwoHundredPixels)
    ->DenseRange(0, static_cast<int>(std::size(kThinScreens)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(rounds());

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchreport::run();
  benchmark::Shutdown();
  bool met = true;
  // Every size gets its line, whatever the one before it gave.
  for (const Screen& s : kScreens)
    met = benchtimes::ratioUnder("capture page " + s.name(), s.finished(), s.cancelled(), kTarget) && met;
  for (const Screen& s : kThinScreens)
    met = benchtimes::ratioUnder("capture page " + s.name() + " against " + kTwoHundredHigh.name(), thinDrag(s),
                                 thinDrag(kTwoHundredHigh), kTarget) && met;
  return met ? 0 : 1;
}
