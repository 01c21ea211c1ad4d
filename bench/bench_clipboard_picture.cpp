// A clipboard picture of twelve lines from corner to corner drawn with a
// pen 2050 units wide, imported as the capture object's clipboard member
// imports it (played onto its 1000 by 800 pixels, written as a JPEG file),
// against a picture that fills the same pixels as often with rectangles,
// imported the same way.  Each wide line covers the whole picture, so the
// two draw the same pixels: a line must cost what it covers, not the
// square of the pen's width at every pixel of its way (which made the
// wide one take more than ten seconds).  The two take turns and their
// medians give the ratio; the target is under 2, and the program fails
// when the ratio misses it.
//
// QV_BENCH_PICTURE_ROUNDS sets the number of turns (default 20, 5 with
// QV_BENCH_QUICK).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchTimes.h"
#include "bench/BenchReporter.h"
#include "bench/Paired.h"
#include "modules/capture/ImageOutput.h"
#include "platform/gui/ClipboardImages.h"
#include "platform/gui/GdiTypes.h"
#include "platform/win/Clipboard.h"
#include "tests/support/WidePenPicture.h"

namespace {

constexpr double kTarget = 2.0;
constexpr const char* kWidePen = "clipboard picture, wide pen drawn";
constexpr const char* kBoxes = "clipboard picture, the same pixels filled as rectangles";

std::vector<win::BYTE> filledBoxesMetafile() {
  win::MetafileWriter metafile;
  metafile.createBrush(win::RGB(255, 0, 0));
  metafile.createPen(win::PS_NULL, 1, 0);
  metafile.record(0x012D, {0});
  metafile.record(0x012D, {1});
  for (int i = 0; i < 12; ++i) {
    // Rectangle(0, 0, width, height): bottom, right, top, left.
    metafile.record(0x041B, {qvtest::kWidePenPictureHeight, qvtest::kWidePenPictureWidth, 0, 0});
  }
  return metafile.bytes();
}

void timedImport(benchmark::State& state, const char* name, bool timed) {
  const auto start = std::chrono::steady_clock::now();
  std::string path, mime;
  if (!snapdeck::ImportClipboardImage(path, mime)) state.SkipWithError((std::string(name) + " failed").c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::unlink(path.c_str());
  benchtimes::times()[name].push_back(seconds);
  if (timed) state.SetIterationTime(seconds);
}

// The two take turns, so both meet the same load of a shared machine.
void put(const std::vector<win::BYTE>& metafile) {
  win::Clipboard::reset();
  win::ClipboardImages::putMetafilePict(win::MM_ANISOTROPIC, qvtest::kWidePenPictureWidth,
                                        qvtest::kWidePenPictureHeight, metafile);
}

void WidePenAgainstFilledBoxes(benchmark::State& state) {
  ::setenv("TMPDIR", benchtimes::workFolder().c_str(), 1);
  const std::vector<win::BYTE> wide = qvtest::widePenMetafile();
  const std::vector<win::BYTE> boxes = filledBoxesMetafile();
  for (auto _ : state) {
    put(boxes);
    timedImport(state, kBoxes, false);
    put(wide);
    timedImport(state, kWidePen, true);
  }
  win::Clipboard::reset();
}

int rounds() {
  const char* text = std::getenv("QV_BENCH_PICTURE_ROUNDS");
  if (text) return std::max(1, std::atoi(text));
  return benchpair::quick() ? 5 : 20;
}

BENCHMARK(WidePenAgainstFilledBoxes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchreport::run();
  benchmark::Shutdown();
  return benchtimes::ratioUnder("clipboard picture", kWidePen, kBoxes, kTarget) ? 0 : 1;
}
