#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <utility>
#include <sys/stat.h>

#include "host/browser/HostNetwork.h"
#include "host/browser/MainLoop.h"
#include "platform/base/AsciiText.h"

namespace qvhost {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// The local path of a file:// URL, percent-decoded; nullopt otherwise.
std::optional<std::string> localPath(const std::string& url) {
  constexpr std::string_view prefix = "file://";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string_view rest = std::string_view(url).substr(prefix.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  if (!rest.starts_with('/')) return std::nullopt;
  // The query and fragment are dropped; with neither present, find_first_of gives npos and the
  // whole rest is kept.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // "%20" becomes a space; a '%' without two hex digits after it is copied as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && base::hexValue(rest[i + 1]) >= 0 && base::hexValue(rest[i + 2]) >= 0) {
      path += char(base::hexValue(rest[i + 1]) * 16 + base::hexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

class LocalNetwork : public HostNetwork {
 public:
  explicit LocalNetwork(MainLoop& loop) : loop_(loop) {}
  ~LocalNetwork() override {
    for (auto& [id, job] : jobs_) close(job.fd);
  }

  std::uint64_t start(HttpRequest request, NetworkHandler handler) override {
    // Ids start at 1 and every path below returns one, so this start never gives 0.
    const std::uint64_t id = nextId_++;
    const auto path = request.method == "GET" ? localPath(request.url) : std::nullopt;
    const int fd = path ? open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st {};
    // A directory or other non-regular file fails like a missing one.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) close(fd);
      if (!path) std::fprintf(stderr, "qvhost: no network stack here; request to %s fails\n", request.url.c_str());
      // Failures still get a job, with fd -1, so onDone arrives on the loop rather than inside
      // start, and a cancel before then silences it.
      jobs_[id] = Job{-1, std::move(handler)};
      // Paired with the releaseWork in finish or cancel.
      loop_.holdWork();
      loop_.post([this, id] { finish(id, false); });
      return id;
    }
    jobs_[id] = Job{fd, std::move(handler)};
    loop_.holdWork();
    loop_.post([this, id, length = std::uint64_t(st.st_size)] {
      const auto it = jobs_.find(id);
      if (it == jobs_.end()) return;
      ResponseHead head;
      head.length = length;
      // A handler may cancel the request while it runs: call a copy.
      const auto onResponse = it->second.handler.onResponse;
      onResponse(head);
      readNext(id);
    });
    return id;
  }

  void cancel(std::uint64_t id) override {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    if (it->second.fd >= 0) close(it->second.fd);
    jobs_.erase(it);
    loop_.releaseWork();
  }

  void pause(std::uint64_t id) override {
    if (const auto it = jobs_.find(id); it != jobs_.end()) it->second.paused = true;
  }

  void resume(std::uint64_t id) override {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    it->second.paused = false;
    // Only a read that actually met the pause restarts the chain; if resume comes before any read
    // saw the pause, the readNext already queued carries on, so a second chain never starts.
    if (std::exchange(it->second.stalled, false)) loop_.post([this, id] { readNext(id); });
  }

 private:
  struct Job {
    int fd;
    NetworkHandler handler;
    bool paused = false;
    bool stalled = false;  // a read found the job paused; resume reads on
  };

  // One block per turn of the loop, so a large file never sits in memory.
  void readNext(std::uint64_t id) {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    if (it->second.paused) {
      it->second.stalled = true;
      return;
    }
    std::string block(kBlock, '\0');
    const ssize_t n = read(it->second.fd, block.data(), block.size());
    // 0 is end of file and completes with true; a negative result is a read error and completes
    // with false.
    if (n <= 0) return finish(id, n == 0);
    block.resize(static_cast<std::size_t>(n));
    const auto onData = it->second.handler.onData;
    onData(block);
    // Posting rather than looping lets a pause or cancel queued meanwhile take effect between
    // blocks.
    loop_.post([this, id] { readNext(id); });
  }

  void finish(std::uint64_t id, bool ok) {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    // The handler is moved out before the erase so onDone runs with the job already gone; a cancel
    // from inside it finds nothing.
    NetworkHandler handler = std::move(it->second.handler);
    if (it->second.fd >= 0) close(it->second.fd);
    jobs_.erase(it);
    loop_.releaseWork();
    handler.onDone(ok);
  }

  MainLoop& loop_;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Job> jobs_;
};

}  // namespace

std::unique_ptr<HostNetwork> makeLocalNetwork(MainLoop& loop) { return std::make_unique<LocalNetwork>(loop); }

}  // namespace qvhost
