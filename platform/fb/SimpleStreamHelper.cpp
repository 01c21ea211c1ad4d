/*
 * Starts a browser stream with a helper that observes it and keeps itself alive, collects every
 * delivered block into one vector, and hands that vector, with the response headers, to the
 * callback when the stream completes. Starting the request requires a host that can open the
 * stream. The size check on arrival sets an overflow flag, and completion turns that flag into a
 * failure with an empty body.
 */
#include "platform/fb/SimpleStreamHelper.h"

#include <stdexcept>

#include "platform/fb/BrowserHost.h"

namespace FB {

std::shared_ptr<SimpleStreamHelper> SimpleStreamHelper::asyncRequest(const std::shared_ptr<BrowserHost>& host,
                                                                     const BrowserStreamRequest& request,
                                                                     std::size_t maxBodySize) {
  if (!host) throw std::runtime_error("no browser host");
  const BrowserStreamPtr stream = host->createStream(request);
  if (!stream) throw std::runtime_error("the browser could not start the request");
  auto helper = std::make_shared<SimpleStreamHelper>(request.callback, request.internalBufferSize);
  helper->setMaxBodySize(maxBodySize);
  helper->setSelfReference(helper);
  stream->attachObserver(helper);
  return helper;
}

SimpleStreamHelper::SimpleStreamHelper(HttpCallback callback, std::size_t /*blockSize*/)
    : callback_(std::move(callback)) {}

bool SimpleStreamHelper::onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t) {
  if (overflowed_) return true;
  // The check is written as a subtraction so that adding the block to what is already held cannot
  // wrap. For example, with a cap of 10 and 8 bytes held, a 3-byte block gives 3 > 2, so the body
  // overflows.
  if (size > maxBodySize_ - received_.size()) {
    // Nothing more is kept or wanted: the stream goes, and its completion
    // reports the failure.
    overflowed_ = true;
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<std::uint8_t>().swap(received_);
    closeStream();
    return true;
  }
  received_.insert(received_.end(), data, data + size);
  return true;
}

bool SimpleStreamHelper::onStreamCompleted(bool success) {
  // Whatever the callback does, this helper may go once it returns.
  const auto keep = std::move(self_);
  std::vector<std::uint8_t> body;
  body.swap(received_);
  HeaderMap headers;
  if (const auto stream = getStream()) headers = stream->getHeaders();
  if (overflowed_) success = false;
  if (!success) body.clear();
  if (callback_) {
    const HttpCallback callback = std::move(callback_);
    callback(success, headers, body.data(), body.size());
  }
  return true;
}

}  // namespace FB
