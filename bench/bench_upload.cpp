// Uploads a large file over loopback to the reference mail server: ours
// (4 MiB blocks, compression off and on) against curl posting the same
// file as one streamed body (`curl -T file -X POST`), in the same run.
// Prints both rates (medians), their ratio and the peak resident memory of
// our runs.
//
// Each comparison runs twice: against the server keeping the bytes, and
// against the same server counting them only ("discard" scenario).  On a
// virtual machine, writing a gigabyte into the page cache costs anywhere
// from a quarter to several seconds, depending on which memory the guest
// hands out and whether the host still backs it; that swamps the transfer
// itself and punishes whichever run happens to come later.  The counting
// server measures the transfers alone.
//
// QV_BENCH_UPLOAD_MB sets the file size (default 1024), QV_BENCH_UPLOAD_ROUNDS
// the number of side-by-side rounds (default 5).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/net/CurlNetwork.h"
#include "platform/fb/PluginCore.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
#include "tests/servers/ReferenceServer.h"
#include "transfer/upload/TUploadItem.h"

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
  // either peer, so that no run writes beside gigabytes kept from the last.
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

// One upload by our item; gives its seconds, or nothing when it failed.
std::optional<double> ourUpload(std::uint64_t compression, const std::string& scenario) {
  Setup& s = setup();
  s.clearStore();
  s.warm();
  auto network = hostnet::CurlNetwork::create();
  auto host = FB::testing::TestBrowserHost::create();
  host->setStreamFactory(network->streamFactory());
  auto item = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, FB::utf8ToWide(s.path));
  TUploadItem::Settings settings;
  settings.queryUrl = s.server.url("/mail/" + scenario + "/query");
  settings.uploadUrl = s.server.url("/mail/" + scenario + "/block");
  settings.blockSize = kBlock;
  settings.compression = compression;
  // The combined MD5 and SHA-1 value is a page's choice; the comparison
  // with curl is about moving the bytes.
  settings.netfolder = false;
  item->setup(settings);
  resetPeak();
  const auto start = std::chrono::steady_clock::now();
  item->start();
  host->runUntil([&] { return item->getState() >= 4 && item->getState() <= 6; }, std::chrono::minutes(10));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  peakKiB = std::max(peakKiB, currentPeakKiB());
  if (item->getState() != 5) return std::nullopt;
  return took.count();
}

std::optional<double> curlUpload(const std::string& scenario) {
  Setup& s = setup();
  s.clearStore();
  s.warm();
  const std::string command =
      "curl -s -o /dev/null -T '" + s.path + "' -X POST '" + s.server.url("/mail/" + scenario + "/sink") + "'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first upload into a fresh server writes into memory the machine has
// never handed out before, which on this machine costs several times what
// later runs pay; one untimed run of each peer settles that.
void warmUpOnce() {
  static const bool done = [] {
    FB::PluginCore::setPlatform("Linux", "NPAPI");
    curlUpload("plain");
    ourUpload(0, "plain");
    return true;
  }();
  (void)done;
}

const char* const kScenarios[] = {"discard", "plain"};

// Each round uploads the file once with curl and once with our item,
// uncompressed, in alternating order, so that both see the same machine:
// the ratio compares medians of runs made side by side.  Argument: the
// server's scenario, counting (0) or keeping (1) the bytes.
void BM_UncompressedAgainstCurl(benchmark::State& state) {
  const std::string scenario = kScenarios[state.range(0)];
  state.SetLabel(scenario);
  warmUpOnce();
  bool curlFirst = true;
  for (auto _ : state) {
    std::optional<double> curl, ours;
    if (curlFirst) curl = curlUpload(scenario);
    ours = ourUpload(0, scenario);
    if (!curlFirst) curl = curlUpload(scenario);
    curlFirst = !curlFirst;
    if (!curl || !ours) {
      state.SkipWithError(!curl ? "curl failed" : "our upload failed");
      break;
    }
    seconds["curl/" + scenario].push_back(*curl);
    seconds["ours/0/" + scenario].push_back(*ours);
    state.SetIterationTime(*ours);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().size));
}

void BM_OurCompressedUpload(benchmark::State& state) {
  warmUpOnce();
  for (auto _ : state) {
    const std::optional<double> ours = ourUpload(6, "discard");
    if (!ours) {
      state.SkipWithError("our upload failed");
      break;
    }
    seconds["ours/6/discard"].push_back(*ours);
    state.SetIterationTime(*ours);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().size));
}

int rounds() {
  const char* text = std::getenv("QV_BENCH_UPLOAD_ROUNDS");
  return text ? std::max(1, std::atoi(text)) : 5;
}

BENCHMARK(BM_UncompressedAgainstCurl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());
// Level 6 on this text runs at zlib's pace, tens of MiB/s: one run is enough.
BENCHMARK(BM_OurCompressedUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
  for (const std::string scenario : kScenarios) {
    const double curl = median(seconds["curl/" + scenario]);
    const char* server = scenario == "plain" ? "server keeps the bytes" : "server counts the bytes";
    for (const std::string ours : {"ours/0/", "ours/6/"}) {
      const double took = median(seconds[ours + scenario]);
      if (took <= 0 || curl <= 0) continue;
      std::printf("%s, %s: %.0f MiB/s, curl -T: %.0f MiB/s, ratio %.2f\n", server, ours.substr(0, 6).c_str(),
                  mib / took, mib / curl, curl / took);
    }
    // The spread shows how far one run can stray on a shared machine.
    for (const std::string peer : {"curl/", "ours/0/"}) {
      std::printf("  %s runs (ms):", peer.substr(0, peer.size() - 1).c_str());
      for (const double t : seconds[peer + scenario]) std::printf(" %.0f", t * 1000);
      std::printf("\n");
    }
  }
  std::printf("peak resident memory of our runs: %.1f MiB (block %.0f MiB)\n", peakKiB / 1024.0,
              static_cast<double>(kBlock) / (1 << 20));
  return 0;
}
