#pragma once
// The stream the network stack gives the plug-in for one transfer.
// Internal to host/net; see CurlNetwork.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/net/CurlEngine.h"
#include "platform/fb/BrowserStream.h"

namespace hostnet {

class CurlStream : public FB::BrowserStream {
 public:
  CurlStream(std::string url, FB::BrowserHostPtr host, std::weak_ptr<CurlEngine> engine,
             std::shared_ptr<Transfer> transfer);

  // Main thread, from the engine's queued calls.  Each does nothing once
  // the stream is closed.
  void deliverResponse(std::uint64_t length, FB::HeaderMap headers);
  void deliverData(const std::string& block);
  void deliverCompletion(bool success);

  using FB::BrowserStream::host;

 protected:
  void doClose() override;

 private:
  std::weak_ptr<CurlEngine> engine_;
  std::shared_ptr<Transfer> transfer_;
  bool closed_ = false;
};

}  // namespace hostnet
