// The capture example page as a user runs it through the page host: the
// prepare dialog started, a 640 by 480 region dragged over the 1920 by 1080
// screen, Enter, the JPEG written; against the same page whose user presses
// Esc as soon as the overlay is up.  Both pay the host's start, the
// plug-in's and the module's load, the prepare dialog and its real pause,
// so what the first costs beyond the second is the overlay's painting while
// the mouse moves, the editor and the image.  The two pages alternate, and
// the medians give the ratio; the target is under 2.
//
// QV_BENCH_CAPTURE_ROUNDS sets the number of side-by-side rounds (default 7).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/Median.h"

extern char** environ;

namespace {

constexpr double kTarget = 2.0;

// A temporary folder of its own, so the images do not pile up.
struct Scratch {
  std::filesystem::path root;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbench-capture.XXXXXX").string();
    if (::mkdtemp(pattern.data())) root = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// One run of the page; its wall time in seconds, none when it failed.
std::optional<double> runPage(bool cancel) {
  std::vector<std::string> args = {QV_DIST_DIR "/qvhost", "--plugin", QV_DIST_DIR "/npQVPlugin.so", "--timeout", "120",
                                   QV_SOURCE_DIR "/examples/capture.js"};
  if (cancel) args.push_back("--cancel");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"TMPDIR=" + scratch().root.string()};
  for (char** at = environ; *at; ++at) {
    if (std::string(*at).rfind("TMPDIR=", 0) != 0) env.emplace_back(*at);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, std::vector<double>> seconds;

void BM_DragAndFinishAgainstCancel(benchmark::State& state) {
  bool cancelFirst = true;
  for (auto _ : state) {
    std::optional<double> cancelled, finished;
    if (cancelFirst) cancelled = runPage(true);
    finished = runPage(false);
    if (!cancelFirst) cancelled = runPage(true);
    cancelFirst = !cancelFirst;
    if (!cancelled || !finished) {
      state.SkipWithError(!finished ? "the finished capture failed" : "the cancelled capture failed");
      break;
    }
    seconds["cancel"].push_back(*cancelled);
    seconds["finish"].push_back(*finished);
    state.SetIterationTime(*finished);
  }
}

int rounds() {
  const char* text = std::getenv("QV_BENCH_CAPTURE_ROUNDS");
  return text ? std::max(1, std::atoi(text)) : 7;
}

BENCHMARK(BM_DragAndFinishAgainstCancel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds());

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double finish = bench::median(seconds["finish"]), cancel = bench::median(seconds["cancel"]);
  if (finish <= 0 || cancel <= 0) {
    std::printf("capture page: no complete round\n");
    return 1;
  }
  const double ratio = finish / cancel;
  std::printf("capture page, drag and finish: %.0f ms, cancelled at once: %.0f ms, ratio %.2f (target under %.0f)\n",
              finish * 1000, cancel * 1000, ratio, kTarget);
  for (const std::string run : {"finish", "cancel"}) {
    std::printf("  %s runs (ms):", run.c_str());
    for (const double t : seconds[run]) std::printf(" %.0f", t * 1000);
    std::printf("\n");
  }
  return ratio < kTarget ? 0 : 1;
}
