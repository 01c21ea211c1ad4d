#pragma once
// The page host's network: what the browser side asks of it to run the
// plug-in's URL requests.  Every event reaches the handler on the main
// loop, never inside start().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fb/PostBuffer.h"

namespace qvhost {

class MainLoop;

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<FB::PostBuffer> body;  // POST only; shared with the transport
};

struct ResponseHead {
  // The status line and header lines, each ended by "\n"; absent for a
  // resource that is not HTTP (a local file).
  std::optional<std::string> headerText;
  std::uint64_t length = 0;  // 0 when not announced
};

struct NetworkHandler {
  std::function<void(const ResponseHead&)> onResponse;
  std::function<void(std::string_view)> onData;
  // True when the transfer completed (whatever the HTTP status).
  std::function<void(bool)> onDone;
};

class HostNetwork {
 public:
  virtual ~HostNetwork() = default;
  // Gives a request id, or 0 when the request cannot be made at all.
  virtual std::uint64_t start(HttpRequest request, NetworkHandler handler) = 0;
  // No event of the request is delivered after it.
  virtual void cancel(std::uint64_t id) = 0;
  // Holds the request's data back until resume, for a receiver that takes
  // no more for now: what arrives meanwhile waits in the network, which
  // stops reading at a bounded amount, and the request's end waits behind
  // it.
  virtual void pause(std::uint64_t id) = 0;
  virtual void resume(std::uint64_t id) = 0;
};

// file:// URLs from the local disk, read block by block; other schemes fail
// cleanly with a transport error, as a browser offline would.
std::unique_ptr<HostNetwork> makeLocalNetwork(MainLoop& loop);

// The page host's network: file:// from the local disk, every other URL
// through the browser stand-in's HTTP stack (host/net).
std::unique_ptr<HostNetwork> makeBrowserNetwork(MainLoop& loop);

}  // namespace qvhost
