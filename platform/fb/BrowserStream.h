#pragma once
// Browser streams: a request (FB::BrowserStreamRequest), the stream the
// browser runs for it (FB::BrowserStream) and its observers
// (FB::DefaultBrowserStreamHandler).
//
// Success means the transfer completed with an HTTP 2xx status; any other
// status or a transport failure completes with success false and no body.
// Closing a stream that has not completed delivers one completion with
// success false, queued on the main thread like every other stream event.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fb/PostBuffer.h"
#include "platform/fb/URI.h"

namespace FB {

class BrowserHost;
class DefaultBrowserStreamHandler;

using HeaderMap = std::multimap<std::string, std::string>;
// (success, response headers, body bytes, body length); the bytes are valid
// for the duration of the call.
using HttpCallback = std::function<void(bool, const HeaderMap&, const std::uint8_t*, std::size_t)>;

class BrowserStreamRequest {
 public:
  explicit BrowserStreamRequest(URI uri, std::string method = "GET") : uri(std::move(uri)), method(std::move(method)) {}

  void setPostData(std::string data, std::string headers = "") {
    setPostBuffer(std::make_shared<PostBuffer>(std::move(data)), std::move(headers));
  }
  // The body in a buffer of the caller's, shared rather than copied: a
  // transport keeps it for as long as it sends, and may write header lines
  // into the room in front of a buffer made for filling.
  void setPostBuffer(std::shared_ptr<PostBuffer> body, std::string headers = "") {
    postData_ = std::move(body);
    postHeaders_ = std::move(headers);
  }
  std::string_view getPostData() const { return postData_ ? postData_->body() : std::string_view(); }
  // Null when no post data was set.
  const std::shared_ptr<PostBuffer>& postBuffer() const { return postData_; }
  // Header lines separated by line feeds; empty for a plain form post.
  const std::string& getPostHeaders() const { return postHeaders_; }

  void setCallback(HttpCallback callback) { this->callback = std::move(callback); }
  void setBufferSize(std::size_t size) { internalBufferSize = size; }

  URI uri;
  std::string method;
  HttpCallback callback;
  std::size_t internalBufferSize = 128 * 1024;

 private:
  std::shared_ptr<PostBuffer> postData_;
  std::string postHeaders_;
};

class BrowserStream : public std::enable_shared_from_this<BrowserStream> {
 public:
  BrowserStream(std::string url, std::shared_ptr<BrowserHost> host);
  virtual ~BrowserStream() = default;

  void attachObserver(const std::shared_ptr<DefaultBrowserStreamHandler>& observer);
  void detachObserver(const std::shared_ptr<DefaultBrowserStreamHandler>& observer);

  // The length the server announced, 0 when it announced none.
  std::uint64_t getLength() const { return length_; }
  const std::string& getUrl() const { return url_; }
  const HeaderMap& getHeaders() const { return headers_; }
  bool isCompleted() const { return completed_; }

  // Stops the transfer; an unfinished stream then completes with false.
  void close();

 protected:
  // The host's implementation calls these on the main thread.
  void setResponse(std::uint64_t announcedLength, HeaderMap headers);
  void signalDataArrived(const std::uint8_t* data, std::size_t size);
  void signalCompleted(bool success);

  // Stops the transport; no further signal is delivered after it.
  virtual void doClose() = 0;
  const std::shared_ptr<BrowserHost>& host() const { return host_; }

 private:
  std::string url_;
  std::shared_ptr<BrowserHost> host_;
  std::vector<std::shared_ptr<DefaultBrowserStreamHandler>> observers_;
  HeaderMap headers_;
  std::uint64_t length_ = 0;
  std::uint64_t offset_ = 0;
  bool completed_ = false;
  bool closing_ = false;
};

// Observer of a stream: receives its blocks and its completion.
class DefaultBrowserStreamHandler : public std::enable_shared_from_this<DefaultBrowserStreamHandler> {
 public:
  virtual ~DefaultBrowserStreamHandler() = default;

  // Gives true when the block was handled.
  virtual bool onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t offset);
  virtual bool onStreamCompleted(bool success);

  // Closes the stream this observer is attached to, if any.
  void closeStream();
  std::shared_ptr<BrowserStream> getStream() const { return stream_.lock(); }

 private:
  friend class BrowserStream;
  std::weak_ptr<BrowserStream> stream_;
};

}  // namespace FB
