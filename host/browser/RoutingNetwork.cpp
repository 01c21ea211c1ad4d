/*
 * Routes requests by URL: those starting "file:" go to an inner local network, whose own ids are
 * kept against this network's ids; all others go to a CurlNetwork made on first use. Its stream
 * events reach the main loop through LoopHost and become NetworkHandler calls in a StreamRelay.
 * One counter gives ids for both kinds, so localIds_ and remote_ never share an id. A remote
 * request holds the loop's work count from a successful start until its relay finishes.
 */
#include <map>

#include "host/browser/HostNetwork.h"
#include "host/browser/MainLoop.h"
#include "host/net/CurlNetwork.h"
#include "platform/fb/BrowserHost.h"
#include "platform/fb/BrowserStream.h"

namespace qvhost {

namespace {

// The main loop as a browser host, so the network stack's events arrive
// through it like every other call for the main thread.
class LoopHost : public FB::BrowserHost {
 public:
  explicit LoopHost(MainLoop& loop) : loop_(loop) {}

 protected:
  // Every call for the main thread is queued on the loop and always accepted.
  bool doScheduleOnMainThread(std::function<void()> call) override {
    loop_.post(std::move(call));
    return true;
  }
  FB::BrowserStreamPtr doCreateStream(const FB::BrowserStreamRequest&) override { return nullptr; }

 private:
  MainLoop& loop_;
};

// Hands one stream's events to the browser side.  The network stack delivers
// bodies of successful answers only, so the answer's status is 2xx whenever
// data or a successful completion arrives.
class StreamRelay : public FB::DefaultBrowserStreamHandler {
 public:
  StreamRelay(MainLoop& loop, NetworkHandler handler) : loop_(loop), handler_(std::move(handler)) {}

  bool onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t) override {
    // After completion or cancel, further data is refused.
    if (done_) return false;
    // The head is sent lazily, just before the first data.
    sendResponse();
    const auto onData = handler_.onData;
    onData(std::string_view(reinterpret_cast<const char*>(data), size));
    return true;
  }

  bool onStreamCompleted(bool success) override {
    if (done_) return false;
    // A failed transfer that sent no data gets no onResponse, only onDone(false).
    if (success) sendResponse();
    // Work is released before onDone, so a handler that starts a new request sees the count
    // already down.
    finish();
    const auto onDone = handler_.onDone;
    onDone(success);
    return true;
  }

  // Nothing is delivered after a cancel.
  void cancel() { finish(); }

 private:
  void sendResponse() {
    if (responded_) return;
    responded_ = true;
    ResponseHead head;
    // The status line is always "200 OK"; the stream's headers and announced length are added when
    // a stream is still attached.
    std::string text = "HTTP/1.1 200 OK\n";
    const auto stream = getStream();
    if (stream) {
      for (const auto& [name, value] : stream->getHeaders()) text += name + ": " + value + "\n";
      head.length = stream->getLength();
    }
    head.headerText = text;
    const auto onResponse = handler_.onResponse;
    onResponse(head);
  }

  void finish() {
    // done_ makes the work release happen once, even when a cancel follows completion.
    if (done_) return;
    done_ = true;
    loop_.releaseWork();
  }

  MainLoop& loop_;
  NetworkHandler handler_;
  bool responded_ = false;
  bool done_ = false;
};

// file:// from the local disk, everything else through the network stack.
class RoutingNetwork : public HostNetwork {
 public:
  explicit RoutingNetwork(MainLoop& loop)
      : loop_(loop), local_(makeLocalNetwork(loop)), host_(std::make_shared<LoopHost>(loop)) {}

  ~RoutingNetwork() override {
    for (auto& [id, remote] : remote_) {
      // Relays are cancelled before their streams close, so no event reaches a handler during
      // teardown.
      remote.relay->cancel();
      remote.stream->close();
    }
    remote_.clear();
    host_->shutdown();
  }

  std::uint64_t start(HttpRequest request, NetworkHandler handler) override {
    const std::uint64_t id = nextId_++;
    if (request.url.starts_with("file:")) {
      const std::uint64_t inner = local_->start(std::move(request), std::move(handler));
      // A 0 from the local network passes through as failure, though the counter has already moved
      // on.
      if (!inner) return 0;
      localIds_[id] = inner;
      return id;
    }
    if (!curl_) curl_ = hostnet::CurlNetwork::create();
    FB::BrowserStreamRequest r(FB::URI::fromString(request.url), request.method);
    std::string headers;
    // The lines are "Name: value\n" each and go to the request together with a POST body.
    for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\n";
    if (request.method == "POST") r.setPostBuffer(std::move(request.body), headers);
    auto relay = std::make_shared<StreamRelay>(loop_, std::move(handler));
    const FB::BrowserStreamPtr stream = curl_->startStream(r, host_);
    // A stream that cannot start gives 0 with no work held; the relay is dropped.
    if (!stream) return 0;
    // Released by the relay's finish, on completion or cancel.
    loop_.holdWork();
    stream->attachObserver(relay);
    remote_[id] = Remote{stream, relay};
    return id;
  }

  void cancel(std::uint64_t id) override {
    if (const auto it = localIds_.find(id); it != localIds_.end()) {
      local_->cancel(it->second);
      localIds_.erase(it);
      return;
    }
    const auto it = remote_.find(id);
    if (it == remote_.end()) return;
    // The entry is copied before it is erased so the stream and relay outlive it; the relay is
    // silenced before the stream is detached and closed.
    const Remote remote = it->second;
    remote_.erase(it);
    remote.relay->cancel();
    remote.stream->detachObserver(remote.relay);
    remote.stream->close();
  }

  void pause(std::uint64_t id) override { holdBack(id, true); }
  void resume(std::uint64_t id) override { holdBack(id, false); }

 private:
  struct Remote {
    FB::BrowserStreamPtr stream;
    std::shared_ptr<StreamRelay> relay;
  };

  void holdBack(std::uint64_t id, bool hold) {
    if (const auto it = localIds_.find(id); it != localIds_.end()) {
      if (hold) local_->pause(it->second);
      else local_->resume(it->second);
      return;
    }
    // Remote pause and resume go to the network stack; an unknown id is ignored.
    if (const auto it = remote_.find(id); it != remote_.end()) hostnet::CurlNetwork::holdBack(it->second.stream, hold);
  }

  MainLoop& loop_;
  std::unique_ptr<HostNetwork> local_;
  std::shared_ptr<LoopHost> host_;
  std::shared_ptr<hostnet::CurlNetwork> curl_;
  std::uint64_t nextId_ = 1;
  // This network's id mapped to the local network's own id for the same request.
  std::map<std::uint64_t, std::uint64_t> localIds_;
  std::map<std::uint64_t, Remote> remote_;
};

}  // namespace

std::unique_ptr<HostNetwork> makeBrowserNetwork(MainLoop& loop) { return std::make_unique<RoutingNetwork>(loop); }

}  // namespace qvhost
