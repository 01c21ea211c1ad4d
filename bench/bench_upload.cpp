// Uploads a large file over loopback to the reference mail server: ours
// (4 MiB blocks, compression off and on) against curl posting the same
// file as one streamed body (`curl -T file -X POST`), in the same run.
// Prints both rates, their ratio and the peak resident memory of our run.
//
// QV_BENCH_UPLOAD_MB sets the file size (default 1024).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/net/CurlNetwork.h"
#include "platform/fb/PluginCore.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/fb/utf.h"
#include "tests/servers/ReferenceServer.h"
#include "transfer/TUploadItem.h"

namespace {

constexpr std::uint64_t kBlock = 4ull << 20;

struct Setup {
  qvtest::ReferenceServer server{QV_SERVERS_DIR "/mailserver.py"};
  std::string path;
  std::uint64_t size = 0;

  Setup() {
    const char* mb = std::getenv("QV_BENCH_UPLOAD_MB");
    size = (mb ? std::strtoull(mb, nullptr, 10) : 1024) << 20;
    path = (server.store().parent_path() / ("qvbench-upload-" + std::to_string(getpid()) + ".bin")).string();
    // Text-like bytes: compressible, but not trivially.
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::uint32_t x = 12345;
    for (std::uint64_t done = 0; done < size; done += block.size()) {
      for (char& c : block) {
        x = x * 1103515245 + 12345;
        c = "etaoin shrdlu cmfwyp vbgkqjxz\n"[(x >> 16) % 31];
      }
      out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
    }
  }
  ~Setup() { std::remove(path.c_str()); }

  void warm() const { std::system(("cat '" + path + "' > /dev/null").c_str()); }

  // Removes what the server stored in earlier runs, before each run of
  // either peer.  Writing into pages the kernel has just freed is several
  // times faster on this machine than writing into memory never touched
  // before, and curl's sink rewrites one file while each of our runs makes
  // a new attachment: without this, our runs alone would pay for fresh
  // memory.
  void clearStore() const {
    for (const auto& entry : std::filesystem::directory_iterator(server.store()))
      if (entry.path().extension() == ".data") std::filesystem::remove(entry.path());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

std::map<std::string, std::vector<double>> seconds;  // per configuration
long peakKiB = 0;

long currentPeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_OurUpload(benchmark::State& state) {
  Setup& s = setup();
  const std::uint64_t compression = static_cast<std::uint64_t>(state.range(0));
  FB::PluginCore::setPlatform("Linux", "NPAPI");
  for (auto _ : state) {
    state.PauseTiming();
    s.clearStore();
    s.warm();
    auto network = hostnet::CurlNetwork::create();
    auto host = FB::testing::TestBrowserHost::create();
    host->setStreamFactory(network->streamFactory());
    auto item = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, FB::utf8ToWide(s.path));
    TUploadItem::Settings settings;
    settings.queryUrl = s.server.url("/mail/plain/query");
    settings.uploadUrl = s.server.url("/mail/plain/block");
    settings.blockSize = kBlock;
    settings.compression = compression;
    // The combined MD5 and SHA-1 value is a page's choice; the comparison
    // with curl is about moving the bytes.
    settings.netfolder = false;
    item->setup(settings);
    resetPeak();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    item->start();
    host->runUntil([&] { return item->getState() >= 4 && item->getState() <= 6; }, std::chrono::minutes(10));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    peakKiB = std::max(peakKiB, currentPeakKiB());
    if (item->getState() != 5) state.SkipWithError(("upload failed: " + item->getLastErrorStr()).c_str());
    seconds["ours/" + std::to_string(compression)].push_back(took.count());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
}

void BM_CurlUpload(benchmark::State& state) {
  Setup& s = setup();
  const std::string command =
      "curl -s -o /dev/null -T '" + s.path + "' -X POST '" + s.server.url("/mail/sink") + "'";
  for (auto _ : state) {
    state.PauseTiming();
    s.clearStore();
    s.warm();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    seconds["curl"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
}

BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurUpload)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double mib = static_cast<double>(setup().size) / (1 << 20);
  const double curl = median(seconds["curl"]);
  for (const char* key : {"ours/0", "ours/6"}) {
    const double ours = median(seconds[key]);
    if (ours <= 0 || curl <= 0) continue;
    std::printf("%s: %.0f MiB/s, curl -T: %.0f MiB/s, ratio %.2f\n", key, mib / ours, mib / curl, curl / ours);
  }
  std::printf("peak resident memory of our runs: %.1f MiB (block %.0f MiB)\n", peakKiB / 1024.0,
              static_cast<double>(kBlock) / (1 << 20));
  return 0;
}
