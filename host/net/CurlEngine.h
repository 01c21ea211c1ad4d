#pragma once
// The helper thread of the network stack: one libcurl multi handle that
// runs every transfer.  Internal to host/net; see CurlNetwork.h.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/BrowserStream.h"

#include <curl/curl.h>

namespace hostnet {

class CurlStream;

// One request on its way.  The configuration is written before the engine
// sees it and never changed, but for the body, which the engine lets go of
// as soon as the transfer ends, so that its buffer is free for the next
// request; the libcurl handles and the response belong to the engine
// thread; `queued` and `paused` are the hand-shake with the main thread
// that keeps the blocks waiting in its queue bounded.
struct Transfer {
  std::string url;
  std::string method;
  std::shared_ptr<FB::PostBuffer> postData;  // shared with the request: never copied
  std::vector<std::string> headerLines;
  std::size_t bufferSize = 0;

  std::shared_ptr<CurlStream> stream;  // engine thread; held until retired
  FB::BrowserHostPtr host;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  FB::HeaderMap headers;
  bool responseSent = false;
  std::size_t sent = 0;  // body bytes handed to libcurl's read callback so far

  std::atomic<std::size_t> queued{0};
  std::atomic<bool> paused{false};

  // Received bytes that the main thread has not taken yet.  Pieces that
  // arrive while a hand-over is queued join it, so a main thread that lags
  // behind the wire takes one larger block instead of a queued call (and a
  // plug-in write) for every piece the socket gave.
  std::mutex pendingMutex;
  std::string pending;
};

class CurlEngine {
 public:
  // Bytes of response blocks that may wait in the main thread's queue for
  // one transfer before it pauses.
  static constexpr std::size_t kMaxQueued = 8 * 1024 * 1024;

  CurlEngine();
  ~CurlEngine();
  CurlEngine(const CurlEngine&) = delete;
  CurlEngine& operator=(const CurlEngine&) = delete;

  // Each is safe from any thread and acts on the engine thread.
  void add(std::shared_ptr<Transfer> transfer);
  void cancel(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);

 private:
  enum class Kind { Add, Cancel, Resume };
  struct Command {
    Kind kind;
    std::shared_ptr<Transfer> transfer;
  };

  void post(Kind kind, std::shared_ptr<Transfer> transfer);
  void run();
  void apply(const Command& command);
  void begin(const std::shared_ptr<Transfer>& transfer);
  void reap();
  void finish(CURL* easy, bool transportOk);
  void retire(Transfer& transfer);

  static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* context);
  static int onSeek(void* context, curl_off_t offset, int origin);
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context);
  static void sendResponse(Transfer& transfer);

  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::map<CURL*, std::shared_ptr<Transfer>> active_;  // engine thread only
  std::thread thread_;
};

}  // namespace hostnet
