#include "platform/fb/SimpleStreamHelper.h"

#include <stdexcept>

#include "platform/fb/BrowserHost.h"

namespace FB {

std::shared_ptr<SimpleStreamHelper> SimpleStreamHelper::asyncRequest(const std::shared_ptr<BrowserHost>& host,
                                                                     const BrowserStreamRequest& request) {
  if (!host) throw std::runtime_error("no browser host");
  const BrowserStreamPtr stream = host->createStream(request);
  if (!stream) throw std::runtime_error("the browser could not start the request");
  auto helper = std::make_shared<SimpleStreamHelper>(request.callback, request.internalBufferSize);
  helper->setSelfReference(helper);
  stream->attachObserver(helper);
  return helper;
}

SimpleStreamHelper::SimpleStreamHelper(HttpCallback callback, std::size_t /*blockSize*/)
    : callback_(std::move(callback)) {}

bool SimpleStreamHelper::onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t) {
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
  if (!success) body.clear();
  if (callback_) {
    const HttpCallback callback = std::move(callback_);
    callback(success, headers, body.data(), body.size());
  }
  return true;
}

}  // namespace FB
