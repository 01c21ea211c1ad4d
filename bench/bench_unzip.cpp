// Our zip extraction against minizip's own miniunzip on the same archive.
// Both read it with the same library; the ratio shows what our walk, names
// and checked writes cost.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/BenchArchive.h"
#include "platform/base/utf.h"
#include "transfer/download/UnzipArchive.h"

namespace {

class NoObserver : public TUnzipObserver {
 public:
  void onUnzipProgress(std::uint64_t, std::uint64_t) override {}
  bool unzipStopRequested() const override { return false; }
};

std::filesystem::path archive() {
  static const std::filesystem::path path = [] {
    const auto p = benchzip::workFolder() / "mixed.zip";
    benchzip::makeArchive(p);
    return p;
  }();
  return path;
}

void Ours(benchmark::State& state) {
  NoObserver observer;
  benchzip::timedRuns(state, "ours", [&](const std::filesystem::path& out) {
    return unzipArchiveToFolder(FB::utf8ToWide(archive().string()), FB::utf8ToWide(out.string() + "/"), 1 << 20,
                                observer, "utf-8");
  });
}

void Miniunzip(benchmark::State& state) {
  benchzip::timedRuns(state, "miniunzip", [&](const std::filesystem::path& out) {
    const std::string command = "miniunzip -o '" + archive().string() + "' -d '" + out.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
  });
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Miniunzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  archive();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchzip::printRatio("ours", "miniunzip");
  return 0;
}
