#include "platform/fb/npapi/NpapiStream.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"

namespace FB::Npapi {

namespace {

using Record = std::shared_ptr<NpapiStream>;

Record* recordOf(npapi::Stream* stream) { return stream ? static_cast<Record*>(stream->pdata) : nullptr; }

// "HTTP/1.1 200 OK" on the first line of the response headers.
bool statusIs2xx(const char* headers) {
  if (!headers) return false;
  const std::string_view text(headers);
  const auto space = text.find(' ');
  if (text.substr(0, 5) != "HTTP/" || space == std::string_view::npos || space + 3 >= text.size()) return false;
  return text[space + 1] == '2' && std::isdigit(static_cast<unsigned char>(text[space + 2])) &&
         std::isdigit(static_cast<unsigned char>(text[space + 3]));
}

HeaderMap parseHeaders(const char* headers) {
  HeaderMap map;
  if (!headers) return map;
  std::istringstream in(headers);
  std::string line;
  std::getline(in, line);  // the status line
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    map.emplace(line.substr(0, colon), value);
  }
  return map;
}

}  // namespace

std::string npapiPostHeaderText(const std::string& headers, std::size_t bodySize) {
  std::string text =
      headers.empty() ? "Content-type: application/x-www-form-urlencoded\nContent-Length: " + std::to_string(bodySize)
                      : headers;
  // The headers end with an empty line; a caller's last line may lack its end.
  text += text.ends_with('\n') ? "\n" : "\n\n";
  return text;
}

std::string npapiPostBuffer(const std::string& headers, std::string_view body) {
  std::string buffer = npapiPostHeaderText(headers, body.size());
  buffer += body;
  return buffer;
}

namespace {

npapi::Error postUrl(npapi::NPP npp, const std::string& url, std::string_view buffer, void* record) {
  if (buffer.size() > UINT32_MAX) return npapi::kGenericError;
  return browser().posturlnotify(npp, url.c_str(), nullptr, static_cast<std::uint32_t>(buffer.size()),
                                 buffer.data(), false, record);
}

// The browser copies the post buffer before it returns.  A body in a buffer
// made for filling takes its header lines in the room in front of it, so
// the body is not copied on our side as well.
npapi::Error post(npapi::NPP npp, const std::string& url, const BrowserStreamRequest& request, void* record) {
  const std::shared_ptr<PostBuffer>& body = request.postBuffer();
  const std::string prefix = npapiPostHeaderText(request.getPostHeaders(), body ? body->size() : 0);
  if (body)
    if (const auto whole = body->withPrefix(prefix)) return postUrl(npp, url, *whole, record);
  return postUrl(npp, url, npapiPostBuffer(request.getPostHeaders(), request.getPostData()), record);
}

}  // namespace

NpapiStream::NpapiStream(const std::string& url, const std::shared_ptr<NpapiBrowserHost>& host,
                         std::size_t bufferSize)
    : BrowserStream(url, host), npp_(host->npp()), bufferSize_(std::max<std::size_t>(bufferSize, 1)) {}

std::shared_ptr<NpapiStream> NpapiStream::start(const std::shared_ptr<NpapiBrowserHost>& host,
                                                const BrowserStreamRequest& request) {
  const std::string url = request.uri.toString();
  auto stream = std::make_shared<NpapiStream>(url, host, request.internalBufferSize);
  auto* record = new Record(stream);
  npapi::Error error = npapi::kGenericError;
  if (request.method == "POST") {
    error = post(host->npp(), url, request, record);
  } else {
    error = browser().geturlnotify(host->npp(), url.c_str(), nullptr, record);
  }
  // A refused request gets no notification, so its record goes now.
  if (error != npapi::kNoError) {
    delete record;
    return nullptr;
  }
  return stream;
}

void NpapiStream::begin(npapi::Stream* stream) {
  npStream_ = stream;
  // Only HTTP answers carry a status; a local file has no headers at all.
  statusOk_ = !stream->headers || statusIs2xx(stream->headers);
  setResponse(stream->end, parseHeaders(stream->headers));
}

void NpapiStream::finish(npapi::Reason reason) {
  npStream_ = nullptr;
  // A closed stream's completion is already queued by close().
  if (closed_) return;
  signalCompleted(reason == npapi::kReasonDone && statusOk_);
}

void NpapiStream::doClose() {
  closed_ = true;
  if (npStream_ && hasBrowser()) browser().destroystream(npp_, npStream_, npapi::kReasonUserBreak);
}

npapi::Error NpapiStream::onNewStream(npapi::Stream* stream) {
  auto* record = static_cast<Record*>(stream->notifyData);
  // Streams the plug-in did not ask for (the object's own data) are declined.
  if (!record) return npapi::kGenericError;
  if ((*record)->closed_) return npapi::kGenericError;
  stream->pdata = record;
  (*record)->begin(stream);
  return npapi::kNoError;
}

std::int32_t NpapiStream::onWriteReady(npapi::Stream* stream) {
  const Record* record = recordOf(stream);
  if (!record) return INT32_MAX;  // takes and drops what it does not want
  return static_cast<std::int32_t>(std::min<std::size_t>((*record)->bufferSize_, INT32_MAX));
}

std::int32_t NpapiStream::onWrite(npapi::Stream* stream, const void* data, std::int32_t length) {
  const Record* record = recordOf(stream);
  if (length <= 0) return 0;
  // A failed answer's body is not the resource: it is read and dropped.
  if (record && (*record)->statusOk_ && !(*record)->closed_)
    (*record)->signalDataArrived(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length));
  return length;
}

void NpapiStream::onDestroyStream(npapi::Stream* stream, npapi::Reason reason) {
  const Record* record = recordOf(stream);
  if (!record) return;
  stream->pdata = nullptr;
  (*record)->npStream_ = nullptr;
  // A stream that ended badly fails now; the notification that follows
  // then finds it completed.
  if (reason != npapi::kReasonDone) (*record)->finish(reason);
}

void NpapiStream::onUrlNotify(void* notifyData, npapi::Reason reason) {
  const std::unique_ptr<Record> record(static_cast<Record*>(notifyData));
  if (!record) return;
  const Record keep = *record;
  keep->finish(reason);
}

}  // namespace FB::Npapi
