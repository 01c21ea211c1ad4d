/*
 * Turns a stream request into a Transfer, pairs it with the CurlStream the plug-in gets and hands
 * both to the one engine, whose helper thread runs every transfer. create is the only way in: it
 * sets up libcurl once for the process and keeps a weak reference to the network, which
 * streamFactory copies.
 */
#include "host/net/CurlNetwork.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "host/net/CurlEngine.h"
#include "host/net/CurlStream.h"
#include "host/net/PostHeaders.h"

namespace hostnet {

namespace {

// libcurl's global set-up is not thread-safe; do it once for the process.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not start");
  });
}

}  // namespace

CurlNetwork::CurlNetwork() {
  initialiseCurlOnce();
  engine_ = std::make_shared<CurlEngine>();
}

CurlNetwork::~CurlNetwork() = default;

std::shared_ptr<CurlNetwork> CurlNetwork::create() {
  std::shared_ptr<CurlNetwork> network(new CurlNetwork());
  // This is possible only once the shared_ptr exists, which is why the constructor is private; the
  // factory's lambda copies this weak reference.
  network->self_ = network;
  return network;
}

FB::BrowserStreamPtr CurlNetwork::startStream(const FB::BrowserStreamRequest& request, const FB::BrowserHostPtr& host) {
  // Nothing is allocated or queued for a missing or shut-down host.
  if (!host || host->isShutDown()) return nullptr;
  auto transfer = std::make_shared<Transfer>();
  transfer->url = request.uri.toString();
  transfer->method = request.method;
  transfer->postData = request.postBuffer();
  transfer->headerLines = requestHeaderLines(request.method, request.getPostHeaders());
  transfer->bufferSize = request.internalBufferSize;
  transfer->host = host;
  // The stream keeps the engine only weakly, while the transfer keeps the stream until the engine
  // retires it.
  auto stream = std::make_shared<CurlStream>(transfer->url, host, engine_, transfer);
  transfer->stream = stream;
  // This is queued last: the engine thread reads the configuration, which must not change once it
  // sees it.
  engine_->add(transfer);
  return stream;
}

void CurlNetwork::holdBack(const FB::BrowserStreamPtr& stream, bool hold) {
  // A stream of any other type is left as it is.
  if (const auto curl = std::dynamic_pointer_cast<CurlStream>(stream)) curl->holdBack(hold);
}

CurlNetwork::StreamFactory CurlNetwork::streamFactory() {
  // Held weakly: a host that outlives its network gets no more streams
  // rather than keeping the helper thread (and its transfers) alive.
  return [weak = self_](const FB::BrowserStreamRequest& request, const FB::BrowserHostPtr& host) -> FB::BrowserStreamPtr {
    const auto network = weak.lock();
    return network ? network->startStream(request, host) : nullptr;
  };
}

}  // namespace hostnet
