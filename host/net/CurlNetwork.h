#pragma once
// The browser stand-in's HTTP stack: libcurl transfers run on one helper
// thread, and every response block and each transfer's completion reach the
// plug-in through the browser host's main-thread queue, as FB::BrowserStream
// events.  Used by the test host (TestBrowserHost::setStreamFactory) and by
// the page host.  The plug-in libraries never link this: the plug-in opens
// no connection of its own.
//
//   auto net = hostnet::CurlNetwork::create();
//   testHost->setStreamFactory(net->streamFactory());
//
// What a stream does:
// - GET, POST (post data and post-header text, see PostHeaders.h) or any
//   other method by name; redirects are followed; cookies are kept in memory
//   and shared by every transfer of one network;
// - http and https only, as a browser gives pages: a URL of any other
//   scheme (file, ftp ...), or a redirect to one, completes with success
//   false;
// - success means the transfer completed with an HTTP 2xx status; any other
//   status or a transport failure completes with success false and no body;
// - closing a stream that has not completed delivers one completion with
//   success false (FB::BrowserStream::close), and nothing else after it;
// - response blocks queued for the main thread are capped per transfer: the
//   transfer pauses while the main thread is behind, or while its stream is
//   held back (holdBack), so memory stays bounded whatever the body's size.
//
// Destroying the network cancels the transfers still running (their
// streams then get no completion) and joins the helper thread.

#include <functional>
#include <memory>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/BrowserStream.h"

namespace hostnet {

class CurlEngine;

class CurlNetwork {
 public:
  using StreamFactory = std::function<FB::BrowserStreamPtr(const FB::BrowserStreamRequest&, const FB::BrowserHostPtr&)>;

  // Starts the helper thread; throws std::runtime_error when libcurl
  // cannot be set up.
  static std::shared_ptr<CurlNetwork> create();
  ~CurlNetwork();
  CurlNetwork(const CurlNetwork&) = delete;
  CurlNetwork& operator=(const CurlNetwork&) = delete;

  // Starts a transfer whose events go through host's main-thread queue.
  // Gives null when the request cannot be started (bad URL, shut-down host).
  FB::BrowserStreamPtr startStream(const FB::BrowserStreamRequest& request, const FB::BrowserHostPtr& host);

  // Holds a stream of this network back (true) for a receiver that takes
  // no more for now, until released (false): what arrives meanwhile waits
  // in the network, the transfer pausing once the cap is queued, and the
  // completion waits behind it.  Main thread; other streams are left alone.
  static void holdBack(const FB::BrowserStreamPtr& stream, bool hold);

  // startStream as a factory.  The factory holds the network weakly: keep
  // the network alive as long as a host uses it (it then gives null).
  StreamFactory streamFactory();

 private:
  CurlNetwork();
  std::shared_ptr<CurlEngine> engine_;
  std::weak_ptr<CurlNetwork> self_;
};

}  // namespace hostnet
