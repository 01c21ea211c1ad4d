#pragma once
// FB::SimpleStreamHelper: an observer that collects a stream's body and
// hands it, whole, to the request's completion callback.  The caller may cap
// the body it is willing to keep: a longer answer closes the stream and
// completes the request as failed (success false, no body), so a server
// cannot make the helper hold more than the caller expects.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/fb/BrowserStream.h"

namespace FB {

class SimpleStreamHelper : public DefaultBrowserStreamHandler {
 public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  // Starts the request on the host.  The helper keeps itself alive until
  // the completion; its callback then runs on the main thread.  A body
  // longer than maxBodySize fails the request.  Throws std::runtime_error
  // when the host cannot start the request.
  static std::shared_ptr<SimpleStreamHelper> asyncRequest(const std::shared_ptr<BrowserHost>& host,
                                                          const BrowserStreamRequest& request,
                                                          std::size_t maxBodySize = kNoLimit);

  // The block size is the framework's reading granularity; here blocks
  // arrive as the browser delivers them, so it only keeps callers' code as
  // they write it.
  SimpleStreamHelper(HttpCallback callback, std::size_t blockSize = 128 * 1024);

  // The most body bytes kept; beyond it the request fails.
  void setMaxBodySize(std::size_t size) { maxBodySize_ = size; }

  bool onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t offset) override;
  bool onStreamCompleted(bool success) override;

 protected:
  // Keeps the helper alive while its request runs; dropped at completion.
  void setSelfReference(std::shared_ptr<SimpleStreamHelper> self) { self_ = std::move(self); }

 private:
  HttpCallback callback_;
  std::vector<std::uint8_t> received_;
  std::size_t maxBodySize_ = kNoLimit;
  bool overflowed_ = false;
  std::shared_ptr<SimpleStreamHelper> self_;
};

}  // namespace FB
