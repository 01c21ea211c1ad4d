#include "platform/fb/testing/TestBrowserHost.h"

#include <memory>

namespace FB::testing {

namespace {

// A stream whose events are played from a ScriptedResponse through the
// host's queue, so nothing reaches the plug-in inside createStream.
class ScriptedStream : public BrowserStream {
 public:
  ScriptedStream(const std::string& url, const BrowserHostPtr& host) : BrowserStream(url, host) {}

  void play(ScriptedResponse response) {
    const bool success = !response.transportFailure && response.status >= 200 && response.status < 300;
    auto self = std::static_pointer_cast<ScriptedStream>(shared_from_this());
    host()->scheduleOnMainThread([self, response = std::move(response), success] {
      if (self->closed_) return;
      self->setResponse(response.announcedLength, response.headers);
      // A failed transfer hands the plug-in no body.
      if (success)
        for (const std::string& block : response.blocks) {
          if (self->closed_) return;
          self->signalDataArrived(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
        }
      if (!response.hang && !self->closed_) self->signalCompleted(success);
      if (response.hang) self->hanging_ = self;  // kept alive until closed
    });
  }

 protected:
  void doClose() override {
    closed_ = true;
    hanging_.reset();
  }

 private:
  bool closed_ = false;
  std::shared_ptr<ScriptedStream> hanging_;
};

}  // namespace

std::shared_ptr<TestBrowserHost> TestBrowserHost::create() {
  return std::shared_ptr<TestBrowserHost>(new TestBrowserHost());
}

bool TestBrowserHost::doScheduleOnMainThread(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
  }
  wake_.notify_all();
  return true;
}

// Dropping the queued calls may destroy objects whose destructors queue
// again; they find the host shut down, and the lock is not held meanwhile.
void TestBrowserHost::onShutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
}

std::size_t TestBrowserHost::runUntilIdle() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    call();
    ++ran;
  }
}

bool TestBrowserHost::runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    runUntilIdle();
    if (predicate()) return true;
    std::unique_lock lock(mutex_);
    if (!wake_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
      lock.unlock();
      runUntilIdle();
      return predicate();
    }
  }
}

bool TestBrowserHost::waitForQueued(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, timeout, [&] { return queue_.size() >= count; });
}

BrowserStreamPtr TestBrowserHost::doCreateStream(const BrowserStreamRequest& request) {
  const std::string url = request.uri.toString();
  const auto self = std::static_pointer_cast<TestBrowserHost>(shared_from_this());
  // A request for the real network is recorded without its body: uploads
  // send many large blocks, and keeping them all would grow without bound.
  if (factory_) {
    requests_.push_back({url, request.method, "", request.getPostHeaders(), request.internalBufferSize});
    return refuse_ ? nullptr : factory_(request, self);
  }
  requests_.push_back({url, request.method, std::string(request.getPostData()), request.getPostHeaders(),
                       request.internalBufferSize});
  if (refuse_) return nullptr;
  auto stream = std::make_shared<ScriptedStream>(url, self);
  ScriptedResponse notFound;
  notFound.status = 404;
  stream->play(responder_ ? responder_(requests_.back()) : notFound);
  return stream;
}

}  // namespace FB::testing
