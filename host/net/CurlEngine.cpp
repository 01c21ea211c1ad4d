#include "host/net/CurlEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/net/CurlStream.h"
#include "platform/base/AsciiText.h"

namespace hostnet {

namespace {

constexpr std::size_t kDefaultUploadBuffer = 64 * 1024;
constexpr long kLargeUploadBuffer = 1024 * 1024;

bool isSuccessStatus(long status) { return status >= 200 && status < 300; }

long responseStatus(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

CurlEngine::CurlEngine() {
  multi_ = curl_multi_init();
  share_ = curl_share_init();
  if (!multi_ || !share_) {
    if (multi_) curl_multi_cleanup(multi_);
    if (share_) curl_share_cleanup(share_);
    throw std::runtime_error("libcurl could not be set up");
  }
  // Every transfer runs on the one engine thread, so the shared cookie
  // store needs no lock of its own.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  thread_ = std::thread([this] { run(); });
}

CurlEngine::~CurlEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
  curl_share_cleanup(share_);
}

void CurlEngine::add(std::shared_ptr<Transfer> transfer) { post(Kind::Add, std::move(transfer)); }
void CurlEngine::cancel(std::shared_ptr<Transfer> transfer) { post(Kind::Cancel, std::move(transfer)); }
void CurlEngine::resume(std::shared_ptr<Transfer> transfer) { post(Kind::Resume, std::move(transfer)); }

void CurlEngine::post(Kind kind, std::shared_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back({kind, std::move(transfer)});
  }
  curl_multi_wakeup(multi_);
}

void CurlEngine::run() {
  for (;;) {
    std::vector<Command> commands;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      commands.swap(commands_);
    }
    for (const Command& c : commands) apply(c);
    int running = 0;
    curl_multi_perform(multi_, &running);
    reap();
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  // Transfers still running when the network goes are cut off silently.
  for (auto& [easy, transfer] : active_) retire(*transfer);
  active_.clear();
}

void CurlEngine::apply(const Command& command) {
  Transfer& t = *command.transfer;
  switch (command.kind) {
    case Kind::Add:
      begin(command.transfer);
      break;
    case Kind::Cancel:
      if (t.easy && active_.count(t.easy)) {
        CURL* easy = t.easy;
        retire(t);
        active_.erase(easy);
      }
      break;
    case Kind::Resume:
      if (t.easy && active_.count(t.easy)) curl_easy_pause(t.easy, CURLPAUSE_CONT);
      break;
  }
}

void CurlEngine::begin(const std::shared_ptr<Transfer>& transfer) {
  Transfer& t = *transfer;
  if (!t.stream) return;  // cancelled before it started
  t.easy = curl_easy_init();
  if (!t.easy) {
    t.host->scheduleOnMainThread([stream = t.stream] { stream->deliverCompletion(false); });
    t.stream.reset();
    return;
  }
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A browser gives pages the web and nothing else: no local files, no
  // other schemes, neither asked for nor reached through a redirect.  Any
  // other scheme fails the transfer as a transport failure.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_SHARE, share_);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlEngine::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlEngine::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  const long buffer = static_cast<long>(std::clamp<std::size_t>(t.bufferSize, 16 * 1024, 512 * 1024));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, buffer);
  for (const std::string& line : t.headerLines) t.headerList = curl_slist_append(t.headerList, line.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  if (t.method == "POST") {
    // The body stays in the transfer until it is retired: no copy.
    const std::string_view body = t.postData ? t.postData->body() : std::string_view();
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (body.size() > kDefaultUploadBuffer) {
      // Large bodies (upload blocks) go out in fewer, larger writes than
      // libcurl's 64 KiB default.
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlEngine::onRead);
      curl_easy_setopt(e, CURLOPT_READDATA, &t);
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &CurlEngine::onSeek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
      curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kLargeUploadBuffer);
    } else {
      // A small body libcurl may send with the head.
      // Never null: libcurl would read a null body from standard input.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    }
  } else if (t.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (t.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  curl_multi_add_handle(multi_, e);
  active_[e] = transfer;
}

void CurlEngine::reap() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result == CURLE_OK);
  }
}

void CurlEngine::finish(CURL* easy, bool transportOk) {
  const auto found = active_.find(easy);
  if (found == active_.end()) return;
  const std::shared_ptr<Transfer> transfer = found->second;
  active_.erase(found);
  Transfer& t = *transfer;
  const bool success = transportOk && isSuccessStatus(responseStatus(easy));
  if (!t.responseSent) sendResponse(t);
  // Retired first: the body's buffer is free again by the time the plug-in
  // hears of the end and fills the next one.
  const std::shared_ptr<CurlStream> stream = t.stream;
  retire(t);
  t.host->scheduleOnMainThread([stream, success] { stream->deliverCompletion(success); });
}

void CurlEngine::retire(Transfer& t) {
  if (t.easy) {
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  curl_slist_free_all(t.headerList);
  t.headerList = nullptr;
  t.postData.reset();
  t.stream.reset();
}

std::size_t CurlEngine::onRead(char* buffer, std::size_t size, std::size_t count, void* context) {
  Transfer& t = *static_cast<Transfer*>(context);
  const std::string_view body = t.postData->body();
  if (t.sent >= body.size()) return 0;
  const std::size_t n = std::min(size * count, body.size() - t.sent);
  std::memcpy(buffer, body.data() + t.sent, n);
  t.sent += n;
  return n;
}

// libcurl sends a request again from the start when a kept-alive connection
// turns out closed, or when a redirect keeps the method.
int CurlEngine::onSeek(void* context, curl_off_t offset, int origin) {
  Transfer& t = *static_cast<Transfer*>(context);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > t.postData->size())
    return CURL_SEEKFUNC_CANTSEEK;
  t.sent = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::size_t CurlEngine::onHeader(char* data, std::size_t size, std::size_t count, void* context) {
  Transfer& t = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  const std::string line(data, bytes);
  // A new status line (after "100 Continue" or a redirect) starts over.
  if (line.rfind("HTTP/", 0) == 0) {
    t.headers.clear();
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return bytes;
  const std::string_view field = line;
  t.headers.emplace(base::trimLineBlanks(field.substr(0, colon)), base::trimLineBlanks(field.substr(colon + 1)));
  return bytes;
}

void CurlEngine::sendResponse(Transfer& t) {
  t.responseSent = true;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const std::uint64_t announced = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  t.host->scheduleOnMainThread([stream = t.stream, announced, headers = t.headers]() mutable {
    stream->deliverResponse(announced, std::move(headers));
  });
}

std::size_t CurlEngine::onBody(char* data, std::size_t size, std::size_t count, void* context) {
  Transfer& t = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  // A failed transfer hands the plug-in no body.
  if (!isSuccessStatus(responseStatus(t.easy))) return bytes;
  if (t.queued.load() >= kMaxQueued) {
    t.paused.store(true);
    // The main thread may have caught up meanwhile; take the pause back
    // unless it already asked for a resume.
    if (t.queued.load() >= kMaxQueued || !t.paused.exchange(false)) return CURL_WRITEFUNC_PAUSE;
  }
  if (!t.responseSent) sendResponse(t);
  t.queued += bytes;
  bool handOverQueued = false;
  {
    std::lock_guard lock(t.pendingMutex);
    handOverQueued = !t.pending.empty();
    t.pending.append(data, bytes);
  }
  if (!handOverQueued) t.host->scheduleOnMainThread([stream = t.stream] { stream->deliverPending(); });
  return bytes;
}

}  // namespace hostnet
