#pragma once
// Starts a reference server of tests/servers (mailserver.py) for one test or
// benchmark and stops it again: the server runs as a child process on
// 127.0.0.1 and an ephemeral port, keeps its files in a fresh private folder,
// and ends when its standard input closes.  Header-only so that every test
// suite and benchmark can use it without a library of its own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qvtest {

class ReferenceServer {
 public:
  // script: the server's path (QV_SERVERS_DIR "/mailserver.py" in tests).
  explicit ReferenceServer(const std::string& script) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvserver.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the server's folder");
    store_ = pattern;
    try {
      start(script);
    } catch (...) {
      stop();
      throw;
    }
  }

  ~ReferenceServer() { stop(); }

  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path (which starts with "/").
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::filesystem::path& store() const { return store_; }

  // The whole content of a file in the server's folder ("" when missing).
  std::string storedFile(const std::string& name) const {
    std::ifstream in(store_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void stop() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
    std::error_code ignored;
    std::filesystem::remove_all(store_, ignored);
  }

  void start(const std::string& script) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string store = store_.string();
    const std::string python = pythonPath();
    std::vector<std::string> args{python, "-u", script, "--store", store};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    if (rc != 0) {
      close(out[0]);
      pid_ = 0;
      throw std::runtime_error("cannot start python3");
    }
    port_ = readPort(out[0]);
    close(out[0]);
    if (port_ == 0) throw std::runtime_error("the reference server did not report its port");
  }

  // The Debian interpreter that scripts/setup installs, found directly: a
  // version manager's wrapper on PATH can take seconds to start.
  static std::string pythonPath() {
    if (const char* chosen = std::getenv("QV_PYTHON")) return chosen;
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  }

  // The first line of output is "PORT <n>".
  static std::uint16_t readPort(int fd) {
    std::string line;
    char c;
    while (line.size() < 64 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    if (line.rfind("PORT ", 0) != 0) return 0;
    return static_cast<std::uint16_t>(std::strtoul(line.c_str() + 5, nullptr, 10));
  }

  std::filesystem::path store_;
  pid_t pid_ = 0;
  int input_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace qvtest
