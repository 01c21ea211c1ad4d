// Downloads a zip archive of mixed files over loopback from the reference
// server and extracts it: our download item (the browser stand-in's libcurl
// stack, then our extraction) against `curl -o` followed by minizip's
// `miniunzip` of the same archive, in the same run.  Prints both median
// times and their ratio.
//
// QV_BENCH_ZIP_MB sets the archive's size (200 by default).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchArchive.h"
#include "host/net/CurlNetwork.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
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

void Ours(benchmark::State& state) {
  const Served& s = served();
  benchzip::timedRuns(state, "ours", [&](const std::filesystem::path& out) {
    auto network = hostnet::CurlNetwork::create();
    auto host = FB::testing::TestBrowserHost::create();
    host->setStreamFactory(network->streamFactory());
    // The end of the extraction is set on its worker thread; the notify
    // call it queues is what wakes the main loop to see it.
    auto notify = FB::testing::PageObject::function(host, [](const FB::VariantList&) { return FB::variant(); });
    auto item = std::make_shared<TDownloadItem>(host, 0);
    // A charset makes the item extract what it fetched.
    if (!item->initWithUrl(s.url, "", FB::utf8ToWide(out.string() + "/"), u"", FB::utf8ToWide(kArchive), 0, "",
                           1 << 20, "utf-8", notify))
      return false;
    item->start();
    host->runUntil(
        [&] { return item->getState() == TDownloadItem::Done || item->getState() == TDownloadItem::Failed; },
        std::chrono::minutes(10));
    const bool done = item->getState() == TDownloadItem::Done;
    host->shutdown();
    return done;
  });
}

void CurlAndMiniunzip(benchmark::State& state) {
  const Served& s = served();
  benchzip::timedRuns(state, "curl+miniunzip", [&](const std::filesystem::path& out) {
    const std::string archive = (out / kArchive).string();
    const std::string command = "curl -s -f -o '" + archive + "' '" + s.url + "' && miniunzip -o '" + archive +
                                "' -d '" + out.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
  });
}

BENCHMARK(CurlAndMiniunzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  served();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchzip::printRatio("ours", "curl+miniunzip");
  return 0;
}
