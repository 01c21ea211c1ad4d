// Uploads through the real plug-in path as a user runs it, against the same
// work done by outside tools, over loopback to the reference server, which
// keeps the bytes:
//
// - a default upload (checksums on, the automatic block size, no
//   compression) of the large file by `qvhost examples/upload.js`, against
//   `md5sum` and `sha1sum` run side by side on the file followed by
//   `curl -T` of it: within 1.1 times its time;
// - the same with the check value off, against `curl -T` alone: at least
//   0.8 of its rate;
// - the middle file at blocks of 1, 4, 16 and 64 MiB (check value off):
//   each block size within 1.3 times the time per byte of the best one;
// - the middle file at 1 MiB blocks against curl making the same exchange
//   (the query, then each block posted from its own piece of the file, all
//   on one connection): what the plug-in's path adds to each block beyond
//   the request and answer themselves.  Ours also computes the CRC-32 that
//   its query carries; curl's query says 0;
// - a compressed upload (level 6, the automatic block size, check value
//   off) of the middle size of text, against the same text compressed by
//   `gzip -6` and posted by `curl -T -` to the server's route that inflates
//   what it receives, as the block route inflates each compressed block:
//   within 1.1 times its time;
// - a default upload of a 16 MiB file, against `md5sum` and `sha1sum` side
//   by side followed by `curl -T` of it: within 1.3 times its time (what
//   every upload pays besides its bytes weighs most here; printed after
//   it, for the reader, the same less the host's own start and end with
//   an empty page, which a browser pays once and not per upload);
// - the peak resident memory of the plug-in's process for the automatic
//   block size and for 64 MiB blocks, above that of the same host running
//   an empty page (the engine and the plug-in loaded, about 32 MiB here,
//   printed beside it): under two blocks + 32 MiB.
//
// Each side runs once untimed first, and the server's copy is compared with
// the file; then the rounds run both sides in alternating order, with the
// server's storage emptied and the file read into the page cache before
// each run.  Sizes: 1 GiB and 256 MiB, or $QV_BENCH_UPLOAD_MB for both
// (64 in quick mode); the small file is always 16 MiB.  $QV_BENCH_QVHOST
// names another build's page host (its plug-in beside it), to measure that
// build against the same peers.
//
// Each comparison makes only the files it uses, so one runs alone with a
// filter, as in
//   build/bench/bench_upload --benchmark_filter=upload/compressed
// (upload/default, upload/unchecked, upload/block_sizes, upload/small_blocks,
// upload/compressed, upload/small_default).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/Paired.h"
#include "bench/Processes.h"
#include "bench/BenchReporter.h"
#include "tests/servers/ReferenceServer.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t sizeFromEnvironment(std::uint64_t otherwise) {
  const char* mb = std::getenv("QV_BENCH_UPLOAD_MB");
  if (mb && std::atoll(mb) > 0) return static_cast<std::uint64_t>(std::atoll(mb)) * kMiB;
  return benchpair::quick() ? 64 * kMiB : otherwise;
}

struct Setup {
  qvtest::ReferenceServer server{QV_SERVERS_DIR "/mailserver.py"};
  std::uint64_t largeSize = sizeFromEnvironment(1024 * kMiB);
  std::uint64_t middleSize = sizeFromEnvironment(256 * kMiB);
  static constexpr std::uint64_t kSmallSize = 16 * kMiB;
  std::map<std::string, long> peakKiB;  // our largest process, by configuration

  ~Setup() {
    for (const auto& [name, path] : files) std::remove(path.c_str());
    for (const std::string& piece : pieces) std::remove(piece.c_str());
    std::remove(blockPostsConfig.c_str());
  }

  // The inputs, each made when a comparison first needs it.
  const std::string& large() { return file("large.bin", largeSize, makeFile); }
  const std::string& middle() { return file("middle.bin", middleSize, makeFile); }
  const std::string& small() { return file("small.bin", kSmallSize, makeFile); }
  const std::string& text() { return file("text.txt", middleSize, makeTextFile); }

  std::map<std::string, std::string> files;

  const std::string& file(const std::string& name, std::uint64_t size,
                          void (*make)(const std::string&, std::uint64_t)) {
    auto found = files.find(name);
    if (found != files.end()) return found->second;
    const auto folder = server.store().parent_path();
    const std::string path = (folder / ("qvbench-upload-" + std::to_string(getpid()) + "-" + name)).string();
    make(path, size);
    return files.emplace(name, path).first->second;
  }

  // curl's side of the small-block exchange: the middle file cut in pieces
  // of one block, and a curl config that posts them in order, ATTID
  // standing for the attachment the query names.
  std::vector<std::string> pieces;
  std::string blockPostsConfig;

  const std::string& blockPosts(std::uint64_t block) {
    if (!blockPostsConfig.empty()) return blockPostsConfig;
    const std::string prefix = middle() + ".piece.";
    benchproc::run({"split", "-b", std::to_string(block), "-a", "4", "-d", middle(), prefix});
    blockPostsConfig = middle() + ".curl";
    std::ofstream config(blockPostsConfig);
    for (std::uint64_t offset = 0; offset < middleSize; offset += block) {
      std::string suffix = std::to_string(offset / block);
      pieces.push_back(prefix + std::string(4 - std::min<std::size_t>(4, suffix.size()), '0') + suffix);
      if (offset) config << "next\n";
      // Sent from the piece's file as it is read, like curl -T, without the
      // "Expect: 100-continue" wait that the plug-in does not make either.
      config << "fail\noutput = \"/dev/null\"\nrequest = \"POST\"\n"
             << "header = \"Content-Type: application/octet-stream\"\nheader = \"Expect:\"\n"
             << "upload-file = \"" << pieces.back() << "\"\n"
             << "url = \"" << exchange() << "/block?offset=" << offset << "&attachId=ATTID\"\n";
    }
    return blockPostsConfig;
  }

  static void makeFile(const std::string& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(size);
    std::vector<std::uint64_t> block(kMiB / 8);
    for (std::uint64_t done = 0; done < size; done += kMiB) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(std::min(kMiB, size - done)));
    }
  }

  // Text that compresses about as prose does (gzip -6 keeps about a third):
  // lines of words drawn, the common ones most often, from a vocabulary of
  // made-up words.
  static void makeTextFile(const std::string& path, std::uint64_t size) {
    std::mt19937_64 random(size + 1);
    std::vector<std::string> words(8192);
    for (std::string& word : words) {
      const std::size_t letters = 2 + random() % 5 + random() % 5;
      for (std::size_t i = 0; i < letters; ++i) word += static_cast<char>('a' + random() % 26);
    }
    // A word's chance falls with its rank: 64 Ki draws spread over the
    // vocabulary by a power law, one of them taken for each word.
    std::vector<std::uint16_t> byRank(1 << 16);
    for (std::size_t i = 0; i < byRank.size(); ++i)
      byRank[i] = static_cast<std::uint16_t>(std::pow(static_cast<double>(words.size()),
                                                      static_cast<double>(i) / byRank.size()) - 1);
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::size_t column = 0;
    for (std::uint64_t done = 0; done < size;) {
      chunk.clear();
      while (chunk.size() < kMiB) {
        const std::uint64_t draw = random();
        const std::string& word = words[byRank[draw & 0xFFFF]];
        chunk += word;
        column += word.size() + 1;
        const char* tail = (draw >> 16) % 17 == 0 ? ". " : (draw >> 16) % 11 == 0 ? ", " : " ";
        if (column > 72) {
          chunk += tail[0] == ' ' ? "\n" : std::string(tail, 1) + "\n";
          column = 0;
        } else {
          chunk += tail;
        }
      }
      const std::uint64_t n = std::min<std::uint64_t>(chunk.size(), size - done);
      out.write(chunk.data(), static_cast<std::streamsize>(n));
      done += n;
    }
  }

  std::string exchange() const { return server.url("/mail/plain"); }

  // Each run starts from an empty store and a file in the page cache, as
  // the peer's does.
  void prepare(const std::string& file) const {
    for (const auto& entry : std::filesystem::directory_iterator(server.store()))
      if (entry.path().extension() == ".data" || entry.path().extension() == ".log")
        std::filesystem::remove(entry.path());
    benchproc::run({"cat", file});
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

const std::string kOutput = std::filesystem::temp_directory_path() / ("qvbench-upload-out-" + std::to_string(getpid()));

// ---- the runs

// The page host under test: this build's, or the one $QV_BENCH_QVHOST names.
std::string pageHost() {
  const char* other = std::getenv("QV_BENCH_QVHOST");
  return other && *other ? other : QV_DIST_DIR "/qvhost";
}

// How our side uploads: the block size (0: the plug-in chooses), the
// compression level (0: none) and whether the check value is computed.
struct Way {
  std::uint64_t block = 0;
  int level = 0;
  bool check = true;
};

// Our upload as a page drives it: gives the process's outcome; the server's
// copy is the attachment the page names.
benchproc::Outcome ours(const std::string& file, const Way& way) {
  const Setup& s = setup();
  s.prepare(file);
  return benchproc::run({pageHost(), QV_SOURCE_DIR "/examples/upload.js", s.exchange(), file,
                         std::to_string(way.block), std::to_string(way.level), way.check ? "1" : "0"},
                        kOutput);
}

std::string attachmentNamed() {
  const std::string text = benchproc::fileText(kOutput);
  const std::size_t at = text.rfind("attachment ");
  if (at == std::string::npos) return "";
  return text.substr(at + 11, text.find('\n', at) - at - 11);
}

benchproc::Outcome curlPeer(const std::string& file, bool checksums) {
  const Setup& s = setup();
  s.prepare(file);
  const std::string send = "curl -s -f -o /dev/null -T '" + file + "' -X POST '" + s.exchange() + "/sink'";
  const std::string sums = "md5sum '" + file + "' >/dev/null & sha1sum '" + file + "' >/dev/null; wait; ";
  return benchproc::run({"sh", "-c", (checksums ? sums : "") + send});
}

// The file compressed as it goes and posted in one body, which the server
// inflates as it arrives into its sink.
benchproc::Outcome gzipPeer(const std::string& file) {
  const Setup& s = setup();
  s.prepare(file);
  return benchproc::run({"bash", "-c", "set -o pipefail; gzip -6 -c '" + file +
                                           "' | curl -s -f -o /dev/null -T - -X POST '" + s.exchange() + "/inflate'"});
}

// The same exchange as ours at `block` bytes a block, by curl: the query,
// then the blocks; names the attachment as our page does.
benchproc::Outcome curlBlocks(std::uint64_t block) {
  Setup& s = setup();
  const std::string& config = s.blockPosts(block);
  s.prepare(s.middle());
  const std::string query = "curl -s -f -d 'fileName=middle.bin&size=" + std::to_string(s.middleSize) +
                            "&crc=0&attachId=-1&display=middle.bin' '" + s.exchange() + "/query'";
  const std::string script = "id=$(" + query + " | sed -n 's/^attid=//p') && [ -n \"$id\" ] && " +
                             "sed \"s/ATTID/$id/\" '" + config + "' | curl -s -K - && echo \"attachment $id\"";
  return benchproc::run({"sh", "-c", script}, kOutput);
}

std::optional<double> timedOurs(const std::string& file, const Way& way, const std::string& config) {
  const benchproc::Outcome o = ours(file, way);
  long& peak = setup().peakKiB[config];
  peak = std::max(peak, o.peakKiB);
  return benchproc::secondsIfOk(o);
}

// The first run of each side, untimed: the server must then hold the file.
void requireEqualWork(const std::string& file, const Way& way, const std::function<benchproc::Outcome()>& peer,
                      const std::string& peerName) {
  const Setup& s = setup();
  const bool oursDone = ours(file, way).status == 0;
  const std::string stored = (s.server.store() / (attachmentNamed() + ".data")).string();
  benchpair::requireEqual(oursDone && benchproc::sameFiles(stored, file), "our upload against the file");
  const bool peerDone = peer().status == 0;
  benchpair::requireEqual(peerDone && benchproc::sameFiles((s.server.store() / "sink.data").string(), file),
                          peerName + " against the file");
}

// Our upload of `file` the given way against `peer` doing the same work,
// once each untimed and compared, then in rounds.
void compareUpload(benchmark::State& state, const std::string& file, std::uint64_t bytes, const Way& way,
                   const std::string& config, const std::string& oursName, const std::string& peerName,
                   benchpair::Target target, const std::function<benchproc::Outcome()>& peer) {
  requireEqualWork(file, way, peer, peerName);
  benchpair::compare(
      state, oursName, peerName, static_cast<double>(bytes), std::move(target),
      [&] { return timedOurs(file, way, config); }, [&] { return benchproc::secondsIfOk(peer()); });
}

// ---- the comparisons

void defaultUpload(benchmark::State& state) {
  Setup& s = setup();
  const std::string& file = s.large();
  compareUpload(state, file, s.largeSize, {}, "automatic block size", "upload, checksums on, auto blocks",
                "md5sum|sha1sum, then curl -T", {1 / 1.1, "within 1.1x its time"}, [&] { return curlPeer(file, true); });
}

void uncheckedUpload(benchmark::State& state) {
  Setup& s = setup();
  const std::string& file = s.large();
  compareUpload(state, file, s.largeSize, {0, 0, false}, "automatic block size", "upload, checksums off, auto blocks",
                "curl -T", {0.8, "at least 0.8 of its rate"}, [&] { return curlPeer(file, false); });
}

// Level 6 against gzip's default; the check value is left out, as the peer
// computes none.
void compressedUpload(benchmark::State& state) {
  Setup& s = setup();
  const std::string& file = s.text();
  compareUpload(state, file, s.middleSize, {0, 6, false}, "compressed", "upload, level 6, check off (text)",
                "gzip -6 | curl -T, inflated", {1 / 1.1, "within 1.1x its time"}, [&] { return gzipPeer(file); });
}

const std::string kSmallPeer = "md5sum|sha1sum, curl -T (16 MiB)";

void smallDefaultUpload(benchmark::State& state) {
  Setup& s = setup();
  const std::string& file = s.small();
  compareUpload(state, file, s.kSmallSize, {}, "small file", "upload 16 MiB, checksums on",
                kSmallPeer, {1 / 1.3, "within 1.3x its time"},
                [&] { return curlPeer(file, true); });
}

const std::uint64_t kBlocks[] = {1 * kMiB, 4 * kMiB, 16 * kMiB, 64 * kMiB};

const std::string kMiddlePeer = "curl -T (middle file)";
const std::string kBlockPostsPeer = "curl, the same query and posts";

std::string blockName(std::uint64_t block) { return "upload, " + std::to_string(block / kMiB) + " MiB blocks"; }

void blockSizes(benchmark::State& state) {
  Setup& s = setup();
  const std::string& file = s.middle();
  requireEqualWork(file, {kBlocks[0], 0, false}, [&] { return curlPeer(file, false); }, "curl's upload");
  std::vector<benchpair::Contender> contenders;
  for (const std::uint64_t block : kBlocks) {
    const std::string config = block == kBlocks[3] ? "64 MiB blocks" : "smaller blocks";
    contenders.push_back(
        {blockName(block), [&file, block, config] { return timedOurs(file, {block, 0, false}, config); }});
  }
  benchpair::compareMany(state, kMiddlePeer, [&] { return benchproc::secondsIfOk(curlPeer(file, false)); },
                         contenders, static_cast<double>(s.middleSize), {});
}

void smallBlocks(benchmark::State& state) {
  Setup& s = setup();
  const std::string& file = s.middle();
  const bool peerDone = curlBlocks(kBlocks[0]).status == 0;
  const std::string stored = (s.server.store() / (attachmentNamed() + ".data")).string();
  benchpair::requireEqual(peerDone && benchproc::sameFiles(stored, file), "curl's block posts against the file");
  benchpair::compare(
      state, blockName(kBlocks[0]), kBlockPostsPeer, static_cast<double>(s.middleSize), {},
      [&] { return timedOurs(file, {kBlocks[0], 0, false}, "smaller blocks"); },
      [&] { return benchproc::secondsIfOk(curlBlocks(kBlocks[0])); });
}

// Time per byte of each block size against the best of them; and, for
// scale, what the same small blocks cost curl against its single upload.
void printBlockSizes() {
  std::map<std::uint64_t, double> seconds;
  double curlWhole = 0, curlPosts = 0;
  for (const benchpair::Pair& p : benchpair::pairs()) {
    if (p.peer == kMiddlePeer) curlWhole = benchpair::median(p.peerSeconds);
    if (p.peer == kBlockPostsPeer) curlPosts = benchpair::median(p.peerSeconds);
    for (const std::uint64_t block : kBlocks)
      if (p.ours == blockName(block) && p.peer == kMiddlePeer) seconds[block] = benchpair::median(p.oursSeconds);
  }
  if (seconds.size() != std::size(kBlocks)) return;
  double best = seconds.begin()->second;
  for (const auto& [block, t] : seconds) best = std::min(best, t);
  std::printf("\nblock size: time per byte against the best block size (lower is better; target: at most 1.30)\n");
  for (const auto& [block, t] : seconds)
    std::printf("  %3llu MiB blocks: %.2f (lower is better)%s\n", static_cast<unsigned long long>(block / kMiB),
                t / best, t / best <= 1.3 ? "" : "  MISSED");
  if (curlWhole > 0 && curlPosts > 0)
    std::printf("  curl, the same 1 MiB posts against its one upload of the file: %.2f (time ratio, lower is better)\n",
                curlPosts / curlWhole);
}

// The page host with the plug-in loaded and an empty page: its peak
// resident memory and its time to start, load the plug-in and end, which
// every page pays before it uploads anything (a browser once, not per
// upload).  Medians of five runs.
struct IdleHost {
  long peakKiB = 0;
  double seconds = 0;
};

const IdleHost& idleHost() {
  static const IdleHost idle = [] {
    std::vector<double> peaks, seconds;
    for (int i = 0; i < 5; ++i) {
      const benchproc::Outcome o = benchproc::run({pageHost(), QV_SOURCE_DIR "/bench/pages/empty.js"});
      peaks.push_back(static_cast<double>(o.peakKiB));
      seconds.push_back(o.seconds);
    }
    return IdleHost{static_cast<long>(benchpair::median(peaks)), benchpair::median(seconds)};
  }();
  return idle;
}

// The 16 MiB upload once more, less the host's own start and end: what
// the upload itself takes against the same peer.  For the reader only; the
// target above counts the whole run.
void printSmallWithoutHost() {
  for (const benchpair::Pair& p : benchpair::pairs()) {
    if (p.peer != kSmallPeer || p.oursSeconds.empty()) continue;
    const double host = idleHost().seconds;
    const double ours = benchpair::median(p.oursSeconds), peer = benchpair::median(p.peerSeconds);
    std::printf("\n16 MiB upload less the page host's start and end with an empty page (%.3f s)\n"
                "  %.3f s - %.3f s = %.3f s against the peer's %.3f s: %.2f (time ratio, lower is better)\n",
                host, ours, host, ours - host, peer, (ours - host) / peer);
  }
}

void printMemory() {
  const Setup& s = setup();
  if (s.peakKiB.count("automatic block size") == 0 && s.peakKiB.count("64 MiB blocks") == 0) return;
  const double idle = static_cast<double>(idleHost().peakKiB) / 1024;
  const std::uint64_t automatic = std::max<std::uint64_t>(s.largeSize / 100, 204800);
  const std::pair<const char*, std::uint64_t> limits[] = {{"automatic block size", automatic},
                                                          {"64 MiB blocks", 64 * kMiB}};
  std::printf("\npeak resident memory of the plug-in's process above the host's with an empty page (%.1f MiB)\n"
              "(lower is better; target: under 2 blocks + 32 MiB)\n", idle);
  for (const auto& [config, block] : limits) {
    const auto found = s.peakKiB.find(config);
    if (found == s.peakKiB.end()) continue;
    const double peak = static_cast<double>(found->second) / 1024;
    const double limit = 2.0 * static_cast<double>(block) / kMiB + 32;
    std::printf("  %-22s %7.1f MiB (%.1f MiB in all), limit %7.1f MiB (block %.1f MiB; lower is better)%s\n", config,
                peak - idle, peak, limit, static_cast<double>(block) / kMiB, peak - idle < limit ? "" : "  MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup();
  const auto add = [](const char* name, void (*body)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, body)
        ->Iterations(benchpair::rounds())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("upload/default_vs_checksums_then_curl", defaultUpload);
  add("upload/unchecked_vs_curl", uncheckedUpload);
  add("upload/block_sizes", blockSizes);
  add("upload/small_blocks_vs_curl", smallBlocks);
  add("upload/compressed_vs_gzip_then_curl", compressedUpload);
  add("upload/small_default_vs_checksums_then_curl", smallDefaultUpload);
  benchreport::run();
  benchmark::Shutdown();
  benchpair::printSummary();
  printBlockSizes();
  printSmallWithoutHost();
  printMemory();
  std::remove(kOutput.c_str());
  return 0;
}
