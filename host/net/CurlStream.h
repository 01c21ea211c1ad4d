#pragma once
// The stream the network stack gives the plug-in for one transfer.
// Internal to host/net; see CurlNetwork.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
  // Hands the plug-in what the transfer has received so far.
  void deliverPending();
  void deliverCompletion(bool success);
  // While held back, blocks stay with the transfer and the completion
  // waits behind them (CurlNetwork::holdBack).
  void holdBack(bool hold);

  using FB::BrowserStream::host;

 protected:
  void doClose() override;

 private:
  std::weak_ptr<CurlEngine> engine_;
  std::shared_ptr<Transfer> transfer_;
  // The block being handed over; swapped with the transfer's pending bytes
  // so that both keep their capacity from one block to the next.
  std::string taken_;
  bool closed_ = false;
  bool held_ = false;
  bool stalled_ = false;              // a hand-over found the stream held back
  std::optional<bool> completion_;    // arrived while blocks were held back

  // After a hold: what was held back, then the completion.
  void flush();
};

}  // namespace hostnet
