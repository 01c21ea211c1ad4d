// Downloads a zip archive of mixed files over loopback from the reference
// server and extracts it, side by side with `curl -o` followed by minizip's
// `miniunzip` of the same archive (as processes, the archive then
// removed):
//
// - our download item in process (the browser stand-in's libcurl stack,
//   then our extraction);
// - the whole user path, `qvhost examples/download.js URL FOLDER NAME
//   --unzip`, as a process: within 1.1 times the time of the peer.
//
// Each side's extracted tree is compared with the peer's before anything is
// timed.  QV_BENCH_ZIP_MB sets the archive's size (200 by default).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchArchive.h"
#include "bench/BenchReporter.h"
#include "host/net/CurlNetwork.h"
#include "platform/base/utf.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/servers/ReferenceServer.h"
#include "transfer/download/TDownloadItem.h"

namespace {

constexpr const char* kArchive = "mixed.zip";

// The server, serving the archive from its storage folder.
struct Served {
  qvtest::ReferenceServer server{QV_SERVERS_DIR "/mailserver.py"};
  std::string url = server.url(std::string("/download/stored/") + kArchive);

  Served() { benchzip::makeArchive(server.store() / kArchive); }
};

Served& served() {
  static Served s;
  return s;
}

bool oursInProcess(const std::filesystem::path& out) {
  auto network = hostnet::CurlNetwork::create();
  auto host = FB::testing::TestBrowserHost::create();
  host->setStreamFactory(network->streamFactory());
  // The end of the extraction is set on its worker thread; the notify call
  // it queues is what wakes the main loop to see it.
  auto notify = FB::testing::PageObject::function(host, [](const FB::VariantList&) { return FB::variant(); });
  auto item = std::make_shared<TDownloadItem>(host, 0);
  // A charset makes the item extract what it fetched.
  if (!item->initWithUrl(served().url, "", base::utf8ToWide(out.string() + "/"), u"", base::utf8ToWide(kArchive), 0, "",
                         1 << 20, "utf-8", notify))
    return false;
  item->start();
  host->runUntil([&] { return item->getState() == TDownloadItem::Done || item->getState() == TDownloadItem::Failed; },
                 std::chrono::minutes(10));
  const bool done = item->getState() == TDownloadItem::Done;
  host->shutdown();
  // As the page's --unzip does, the archive goes once extracted.
  std::filesystem::remove(out / kArchive);
  return done;
}

bool oursAsAUser(const std::filesystem::path& out) {
  return benchproc::run({QV_DIST_DIR "/qvhost", QV_SOURCE_DIR "/examples/download.js", served().url, out.string(),
                         kArchive, "--unzip"})
             .status == 0;
}

bool curlAndMiniunzip(const std::filesystem::path& out) {
  const std::string archive = (out / kArchive).string();
  return benchproc::run({"sh", "-c",
                         "curl -s -f -o '" + archive + "' '" + served().url + "' && miniunzip -o '" + archive +
                             "' -d '" + out.string() + "' >/dev/null && rm '" + archive + "'"})
             .status == 0;
}

void compareWith(benchmark::State& state, const std::string& name, bool (*ours)(const std::filesystem::path&),
                 benchpair::Target target) {
  const auto oursFolder = benchzip::workFolder() / "ours";
  const auto peerFolder = benchzip::workFolder() / "peer";
  const auto runOurs = benchzip::intoEmptied(oursFolder, ours);
  const auto runPeer = benchzip::intoEmptied(peerFolder, curlAndMiniunzip);
  benchpair::requireEqual(runOurs() && runPeer() && benchzip::sameTrees(oursFolder, peerFolder),
                          name + ": extracted tree against miniunzip's");
  benchpair::compare(state, name, "curl -o, then miniunzip", static_cast<double>(benchzip::archiveBytes()),
                     std::move(target), runOurs, runPeer);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  served();
  const auto add = [](const char* name, void (*body)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, body)
        ->Iterations(benchpair::rounds())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("download/in_process",
      [](benchmark::State& s) { compareWith(s, "download+unzip, in process", oursInProcess, {}); });
  add("download/user_path", [](benchmark::State& s) {
    compareWith(s, "qvhost download.js --unzip", oursAsAUser, {1 / 1.1, "within 1.1x its time"});
  });
  benchreport::run();
  benchmark::Shutdown();
  benchpair::printSummary();
  return 0;
}
