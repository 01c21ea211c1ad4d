// Our zip extraction (libzip, our walk, names and checked writes) against
// minizip's miniunzip on the same archive, side by side: the fastest
// extractor Debian ships (unzip is twice as slow), though unlike ours it
// cannot read zip64.  Two archives, each an ordinary one so that both can
// read it: many files of 4 MiB in several folders, and one large entry, of
// the same size in all.  The two extracted trees are compared before
// anything is timed.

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

const std::filesystem::path& manyFiles() {
  static const std::filesystem::path path = [] {
    const auto p = benchzip::workFolder() / "mixed.zip";
    benchzip::makeArchive(p);
    return p;
  }();
  return path;
}

const std::filesystem::path& oneEntry() {
  static const std::filesystem::path path = [] {
    const auto p = benchzip::workFolder() / "one.zip";
    benchzip::makeArchive(p, "big-one");
    return p;
  }();
  return path;
}

bool ours(const std::filesystem::path& archive, const std::filesystem::path& out) {
  NoObserver observer;
  return unzipArchiveToFolder(base::utf8ToWide(archive.string()), base::utf8ToWide(out.string() + "/"), 1 << 20,
                              observer, "utf-8");
}

bool miniunzip(const std::filesystem::path& archive, const std::filesystem::path& out) {
  return benchproc::run({"miniunzip", "-o", archive.string(), "-d", out.string()}).status == 0;
}

void Unzip(benchmark::State& state, const std::filesystem::path& archive, const std::string& what) {
  const auto oursFolder = benchzip::workFolder() / "ours";
  const auto peerFolder = benchzip::workFolder() / "miniunzip";
  const auto runOurs =
      benchzip::intoEmptied(oursFolder, [&archive](const std::filesystem::path& out) { return ours(archive, out); });
  const auto runPeer = benchzip::intoEmptied(
      peerFolder, [&archive](const std::filesystem::path& out) { return miniunzip(archive, out); });
  benchpair::requireEqual(runOurs() && runPeer() && benchzip::sameTrees(oursFolder, peerFolder),
                          "our extracted tree against miniunzip's, " + what);
  benchpair::compare(state, "unzip (in process), " + what, "miniunzip",
                     static_cast<double>(benchzip::archiveBytes()),
                     benchpair::Target{2.0, "at most 0.5 of miniunzip's time"}, runOurs, runPeer);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const struct {
    const char* name;
    const std::filesystem::path& archive;
    const char* what;
  } pairs[] = {{"unzip/ours_vs_miniunzip", manyFiles(), "many files"},
               {"unzip/one_entry_vs_miniunzip", oneEntry(), "one entry"}};
  for (const auto& p : pairs) {
    benchmark::RegisterBenchmark(p.name, Unzip, p.archive, std::string(p.what))
        ->Iterations(benchpair::rounds())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchreport::run();
  benchmark::Shutdown();
  benchpair::printSummary();
  return 0;
}
