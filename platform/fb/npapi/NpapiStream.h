#pragma once
// A browser stream run by the browser's URL requests (NPN_GetURLNotify or
// NPN_PostURLNotify).  The request's notify data is a record that keeps the
// stream alive until the browser's URL notification, the last event of
// every request it accepted.
//
// Success needs both a completed transfer and, for HTTP, a 2xx status in
// the response's status line; the body of any other answer is not handed
// on.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fb/BrowserStream.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace FB::Npapi {

class NpapiBrowserHost;

class NpapiStream : public BrowserStream {
 public:
  // Gives null when the browser refuses the request.
  static std::shared_ptr<NpapiStream> start(const std::shared_ptr<NpapiBrowserHost>& host,
                                            const BrowserStreamRequest& request);

  // The browser's stream events, routed here by the notify record.
  static npapi::Error onNewStream(npapi::Stream* stream);
  static std::int32_t onWriteReady(npapi::Stream* stream);
  static std::int32_t onWrite(npapi::Stream* stream, const void* data, std::int32_t length);
  static void onDestroyStream(npapi::Stream* stream, npapi::Reason reason);
  static void onUrlNotify(void* notifyData, npapi::Reason reason);

  NpapiStream(const std::string& url, const std::shared_ptr<NpapiBrowserHost>& host, std::size_t bufferSize);

 protected:
  void doClose() override;

 private:
  void begin(npapi::Stream* stream);
  void finish(npapi::Reason reason);

  npapi::NPP npp_ = nullptr;
  npapi::Stream* npStream_ = nullptr;  // set between new and destroy
  std::size_t bufferSize_;
  bool statusOk_ = false;
  bool closed_ = false;
};

// The post buffer NPAPI expects: header lines, an empty line, the body.
// Empty headers give a form post.  Exposed for tests.
std::string npapiPostBuffer(const std::string& headers, std::string_view body);
// The part of it before the body.
std::string npapiPostHeaderText(const std::string& headers, std::size_t bodySize);

}  // namespace FB::Npapi
