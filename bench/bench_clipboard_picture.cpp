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
// Pictures that ask for too much are refused before anything is drawn: at
// most 4096 by 4096 pixels' worth, and at most 2^29 pixels times records.
// Each picture below must import within a second or be refused at once
// (within a tenth of a second): 16,000 filled rectangles on 1000 by 800
// (a 224 KB metafile; 74 seconds before the bound), the ~200-byte wide-pen
// picture declaring 8000 by 8000 and 16384 by 16384 (21 and 18 seconds,
// and 1.3 GB), and, imported, the largest pictures the bounds let through:
// rectangles filling 1000 by 800 up to the work bound, and the wide-pen
// picture on 4096 by 4096.  Their medians are checked too.
//
// QV_BENCH_PICTURE_ROUNDS sets the number of turns (default 20, 5 with
// QV_BENCH_QUICK).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

std::vector<win::BYTE> filledBoxesMetafile(int count = 12) {
  win::MetafileWriter metafile;
  metafile.createBrush(win::RGB(255, 0, 0));
  metafile.createPen(win::PS_NULL, 1, 0);
  metafile.record(0x012D, {0});
  metafile.record(0x012D, {1});
  for (int i = 0; i < count; ++i) {
    // Rectangle(0, 0, width, height): bottom, right, top, left.
    metafile.record(0x041B, {qvtest::kWidePenPictureHeight, qvtest::kWidePenPictureWidth, 0, 0});
  }
  return metafile.bytes();
}

// A picture the import must take within a second or refuse at once.
struct Bounded {
  const char* name;
  int width, height;
  std::vector<win::BYTE> metafile;
  bool imported;  // as the bounds decide
};

const std::vector<Bounded>& boundedPictures() {
  static const std::vector<Bounded> all = {
      {"16,000 filled rectangles on 1000x800", 1000, 800, filledBoxesMetafile(16000), false},
      {"wide-pen picture declaring 8000x8000", 8000, 8000, qvtest::widePenMetafile(), false},
      {"wide-pen picture declaring 16384x16384", 16384, 16384, qvtest::widePenMetafile(), false},
      // 4 records before the rectangles: (2^29 / 800,000) - 4.
      {"667 filled rectangles on 1000x800, at the work bound", 1000, 800, filledBoxesMetafile(667), true},
      {"wide-pen picture on 4096x4096, at the size bound", 4096, 4096, qvtest::widePenMetafile(), true},
  };
  return all;
}

constexpr double kImportLimit = 1.0;
constexpr double kRefusalLimit = 0.1;

// Times one import; false when the picture was refused.
bool timedImport(benchmark::State& state, const char* name, bool timed, bool mustImport = true) {
  const auto start = std::chrono::steady_clock::now();
  std::string path, mime;
  const bool imported = snapdeck::ImportClipboardImage(path, mime);
  if (!imported && mustImport) state.SkipWithError((std::string(name) + " failed").c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::unlink(path.c_str());
  benchtimes::times()[name].push_back(seconds);
  if (timed) state.SetIterationTime(seconds);
  return imported;
}

// The two take turns, so both meet the same load of a shared machine.
void put(const std::vector<win::BYTE>& metafile, int width = qvtest::kWidePenPictureWidth,
         int height = qvtest::kWidePenPictureHeight) {
  win::Clipboard::reset();
  win::ClipboardImages::putMetafilePict(win::MM_ANISOTROPIC, width, height, metafile);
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

// Each bounded picture in turn, each import timed; one that the bounds
// decide otherwise than they should fails the run.
void BoundedPicturesImportOrAreRefused(benchmark::State& state) {
  ::setenv("TMPDIR", benchtimes::workFolder().c_str(), 1);
  for (auto _ : state) {
    double total = 0;
    for (const Bounded& picture : boundedPictures()) {
      put(picture.metafile, picture.width, picture.height);
      if (timedImport(state, picture.name, false, false) != picture.imported) {
        state.SkipWithError((std::string(picture.name) + (picture.imported ? " refused" : " imported")).c_str());
      }
      total += benchtimes::times()[picture.name].back();
    }
    state.SetIterationTime(total);
  }
  win::Clipboard::reset();
}

// Each picture's median within its limit.
bool boundedPicturesMet() {
  bool met = true;
  for (const Bounded& picture : boundedPictures()) {
    const double median = benchtimes::median(benchtimes::times()[picture.name]);
    const double limit = picture.imported ? kImportLimit : kRefusalLimit;
    const bool ok = !benchtimes::times()[picture.name].empty() && median <= limit;
    std::printf("%s: %s in %.3f s median (target: at most %.1f s)%s\n", picture.name,
                picture.imported ? "imported" : "refused", median, limit, ok ? "" : "  MISSED");
    met = met && ok;
  }
  return met;
}

int rounds() {
  const char* text = std::getenv("QV_BENCH_PICTURE_ROUNDS");
  if (text) return std::max(1, std::atoi(text));
  return benchpair::quick() ? 5 : 20;
}

BENCHMARK(WidePenAgainstFilledBoxes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());
BENCHMARK(BoundedPicturesImportOrAreRefused)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchreport::run();
  benchmark::Shutdown();
  const bool ratioMet = benchtimes::ratioUnder("clipboard picture", kWidePen, kBoxes, kTarget);
  return boundedPicturesMet() && ratioMet ? 0 : 1;
}
