#pragma once
// A browser host for tests: its main-thread queue runs only when the test
// drains it, and its streams are scripted by the test (or handed to a
// stream factory, such as the browser stand-in's real network stack).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/BrowserStream.h"

namespace FB::testing {

// What a scripted server answers to one request.
struct ScriptedResponse {
  int status = 200;               // success means a 2xx status
  bool transportFailure = false;  // the connection broke: success false
  HeaderMap headers;
  std::vector<std::string> blocks;    // body, delivered block by block
  std::uint64_t announcedLength = 0;  // 0: the length is not announced
  bool hang = false;                  // deliver the blocks, never complete
};

// A record of one request the plug-in made.  Requests handed to a stream
// factory are recorded without their post data.
struct RecordedRequest {
  std::string url;
  std::string method;
  std::string postData;
  std::string postHeaders;
  std::size_t bufferSize = 0;
};

// Queued calls may hold the objects that hold the host: a test that leaves
// calls queued ends with shutdown(), which drops them and breaks the cycle.
class TestBrowserHost : public BrowserHost {
 public:
  using Responder = std::function<ScriptedResponse(const RecordedRequest&)>;
  using StreamFactory = std::function<BrowserStreamPtr(const BrowserStreamRequest&, const BrowserHostPtr&)>;

  static std::shared_ptr<TestBrowserHost> create();

  // Runs queued calls, and those they queue, until the queue is empty.
  // Gives the number of calls run.
  std::size_t runUntilIdle();
  // Runs queued calls, waiting for calls from other threads, until the
  // predicate holds (true) or the timeout passes (false).
  bool runUntil(const std::function<bool()>& predicate,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Waits, running nothing, until at least count calls are queued (true)
  // or the timeout passes (false): the main thread kept busy meanwhile.
  bool waitForQueued(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  void setResponder(Responder responder) { responder_ = std::move(responder); }
  void setStreamFactory(StreamFactory factory) { factory_ = std::move(factory); }
  // Makes createStream give nothing, as a browser that refuses the request.
  void refuseStreams(bool refuse) { refuse_ = refuse; }

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  int releaseRetainedObjectsCount() const { return released_; }
  void releaseRetainedObjects() override { ++released_; }

 protected:
  bool doScheduleOnMainThread(std::function<void()> call) override;
  BrowserStreamPtr doCreateStream(const BrowserStreamRequest& request) override;
  void onShutdown() override;

 private:
  TestBrowserHost() = default;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  Responder responder_;
  StreamFactory factory_;
  bool refuse_ = false;
  std::vector<RecordedRequest> requests_;
  int released_ = 0;
};

}  // namespace FB::testing
