// Our zip extraction (libzip, our walk, names and checked writes) against
// minizip's miniunzip on the same archive, side by side: the fastest
// extractor Debian ships (unzip is twice as slow), though unlike ours it
// cannot read zip64.  The archive is an ordinary one, so both can; the two
// extracted trees are compared before anything is timed.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchArchive.h"
#include "bench/BenchReporter.h"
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

bool ours(const std::filesystem::path& out) {
  NoObserver observer;
  return unzipArchiveToFolder(base::utf8ToWide(archive().string()), base::utf8ToWide(out.string() + "/"), 1 << 20, observer,
                              "utf-8");
}

bool miniunzip(const std::filesystem::path& out) {
  return benchproc::run({"miniunzip", "-o", archive().string(), "-d", out.string()}).status == 0;
}

void Unzip(benchmark::State& state) {
  const auto oursFolder = benchzip::workFolder() / "ours";
  const auto peerFolder = benchzip::workFolder() / "miniunzip";
  const auto runOurs = benchzip::intoEmptied(oursFolder, ours);
  const auto runPeer = benchzip::intoEmptied(peerFolder, miniunzip);
  benchpair::requireEqual(runOurs() && runPeer() && benchzip::sameTrees(oursFolder, peerFolder),
                          "our extracted tree against miniunzip's");
  benchpair::compare(state, "unzip (in process)", "miniunzip", static_cast<double>(benchzip::archiveBytes()), {},
                     runOurs, runPeer);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  archive();
  benchmark::RegisterBenchmark("unzip/ours_vs_miniunzip", Unzip)
      ->Iterations(benchpair::rounds())
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchreport::run();
  benchmark::Shutdown();
  benchpair::printSummary();
  return 0;
}
