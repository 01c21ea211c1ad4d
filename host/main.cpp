// qvhost: a command-line stand-in for a browser.  It loads the plug-in the
// way a browser does, embeds one object of type "application/x-qvplugin"
// and runs a page script against it.
//
//   qvhost [--plugin PATH] [--timeout SECONDS] page.js [args...]
//
// Exit status: the code given to host.exit, 0 when the page has nothing
// left to do (no timers, requests or queued calls, and the plug-in holds
// none of the page's objects, which it could still call), 1 for an uncaught
// exception, a page that cannot be read, a plug-in that cannot be loaded or
// one that still held page objects once unloaded, 2 when the time limit
// passes (whatever the page is doing then), 64 for a wrong command line.
// --help prints the command line and exits 0.  host.exit ends the script
// that calls it at once.  Without --timeout, or with --timeout 0, there is
// no limit.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Watchdog.h"
#include "host/browser/Browser.h"
#include "host/browser/MainLoop.h"
#include "host/page/HostObject.h"
#include "host/page/HostScreen.h"
#include "host/script/ScriptEngine.h"

namespace {

struct Options {
  std::string plugin;
  double timeoutSeconds = 0;  // 0: no limit
  std::string page;
  std::vector<std::string> args;
};

constexpr int kUsage = 64;

constexpr const char* kUsageLine = "usage: qvhost [--plugin PATH] [--timeout SECONDS] page.js [args...]\n";
constexpr const char* kHelp =
    "Runs page.js as a browser runs a page that embeds the plug-in, on JavaScriptCore.\n"
    "  --plugin PATH      the plug-in to load (default: npQVPlugin.so beside qvhost)\n"
    "  --timeout SECONDS  end the run with status 2 after this long (0, the default: no limit)\n"
    "Exit status: host.exit's code; 0 when the page has nothing left to do; 1 for an\n"
    "uncaught error or a plug-in that cannot be loaded; 2 at the time limit; 64 for a\n"
    "wrong command line.  The guide to writing pages is docs/pages.md.\n";

enum class Command { Run, Help, Usage };

// npQVPlugin.so beside the host itself: both are built into one folder.
std::string defaultPluginPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "npQVPlugin.so";
  std::string self(buffer.data(), static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "npQVPlugin.so";
}

// The time limit in seconds: a number of 0 or more, 0 for none.
bool readTimeout(const char* text, double& seconds) {
  char* end = nullptr;
  errno = 0;
  seconds = std::strtod(text, &end);
  return end != text && !*end && errno == 0 && std::isfinite(seconds) && seconds >= 0;
}

Command parseOptions(int argc, char** argv, Options& options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return Command::Help;
    } else if (arg == "--plugin" && i + 1 < argc) {
      options.plugin = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      if (!readTimeout(argv[++i], options.timeoutSeconds)) return Command::Usage;
    } else if (arg.starts_with("--")) {
      return Command::Usage;
    } else {
      break;
    }
  }
  if (i >= argc) return Command::Usage;
  options.page = argv[i++];
  for (; i < argc; ++i) options.args.emplace_back(argv[i]);
  if (options.plugin.empty()) options.plugin = defaultPluginPath();
  return Command::Run;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "qvhost: %s\n", message.c_str());
  return 1;
}

// What is left when the limit passes, so the user knows what kept the
// page: the plug-in holding page objects is the usual cause.
void reportPending(const qvhost::ScriptEngine& engine) {
  if (const std::size_t kept = engine.keptCount())
    std::fprintf(stderr,
                 "qvhost: the plug-in still holds %zu page objects; a page that gives it callbacks ends with host.exit\n",
                 kept);
}

int runLoop(const Options& options, qvhost::MainLoop& loop, qvhost::ScriptEngine& engine,
            std::optional<qvhost::MainLoop::Clock::time_point> deadline) {
  using qvhost::MainLoop;
  switch (loop.run(deadline)) {
    case MainLoop::End::Exit:
      return loop.exitCode().value_or(0);
    case MainLoop::End::Idle:
      return 0;
    case MainLoop::End::Timeout:
      qvhost::Watchdog::reportTimeout(options.timeoutSeconds);
      reportPending(engine);
      return 2;
  }
  return 1;
}

int runPage(const Options& options, const std::string& source) {
  using namespace qvhost;
  std::optional<MainLoop::Clock::time_point> deadline;
  std::optional<Watchdog> watchdog;
  if (options.timeoutSeconds > 0) {
    deadline = MainLoop::Clock::now() + std::chrono::duration_cast<MainLoop::Clock::duration>(
                                            std::chrono::duration<double>(options.timeoutSeconds));
    watchdog.emplace(*deadline, options.timeoutSeconds);
  }
  MainLoop loop;
  const DesktopSession desktop;
  Browser browser(loop, makeBrowserNetwork(loop));
  ScriptEngine engine(browser, loop);
  installHostObject(engine, options.args);
  if (const auto error = browser.load(options.plugin)) return fail(*error);
  if (const auto error = browser.createInstance()) return fail(*error);
  engine.setGlobalObject("plugin", browser.scriptableObject());

  int code = 0;
  if (const auto error = engine.run(source, options.page)) {
    engine.reportUncaught(*error);
    code = 1;
  } else {
    code = runLoop(options, loop, engine, deadline);
  }
  // Past the limit, the watchdog is ending the process already.
  if (watchdog && !watchdog->standDown()) {
    for (;;) pause();
  }
  // The page goes away as in a browser: the instance first, then the
  // page's objects, then the library.
  browser.destroyInstance();
  engine.shutdown();
  browser.unload();
  // A browser frees what a plug-in never gave back; here that is a fault of
  // the plug-in, which the run reports.
  if (const std::size_t leaked = ScriptEngine::freeUnreleasedObjects()) {
    std::fprintf(stderr, "qvhost: the plug-in never released %zu page objects\n", leaked);
    if (code == 0) code = 1;
  }
  return code;
}

// The page script's text; an error text when it cannot be read (a folder
// is no page).
std::optional<std::string> readPage(const std::string& path, std::string& source) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "cannot read " + path + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "cannot read " + path + ": it is a folder, not a page script";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!(in && text << in.rdbuf()) && st.st_size > 0) return "cannot read " + path;
  source = text.str();
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (parseOptions(argc, argv, options)) {
    case Command::Help:
      std::fputs(kUsageLine, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    case Command::Usage:
      std::fputs(kUsageLine, stderr);
      return kUsage;
    case Command::Run:
      break;
  }
  std::string source;
  if (const auto error = readPage(options.page, source)) return fail(*error);
  return runPage(options, source);
}
