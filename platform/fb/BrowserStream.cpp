#include "platform/fb/BrowserStream.h"

#include <algorithm>

#include "platform/fb/BrowserHost.h"

namespace FB {

BrowserStream::BrowserStream(std::string url, std::shared_ptr<BrowserHost> host)
    : url_(std::move(url)), host_(std::move(host)) {}

void BrowserStream::attachObserver(const std::shared_ptr<DefaultBrowserStreamHandler>& observer) {
  if (!observer) return;
  observer->stream_ = weak_from_this();
  observers_.push_back(observer);
}

void BrowserStream::detachObserver(const std::shared_ptr<DefaultBrowserStreamHandler>& observer) {
  std::erase(observers_, observer);
}

void BrowserStream::setResponse(std::uint64_t announcedLength, HeaderMap headers) {
  length_ = announcedLength;
  headers_ = std::move(headers);
}

void BrowserStream::signalDataArrived(const std::uint8_t* data, std::size_t size) {
  if (completed_ || closing_) return;
  // Observers may close the stream or drop themselves while we iterate.
  const auto keep = shared_from_this();
  const auto observers = observers_;
  for (const auto& o : observers) o->onStreamDataArrived(data, size, offset_);
  offset_ += size;
}

void BrowserStream::signalCompleted(bool success) {
  if (completed_) return;
  completed_ = true;
  const auto keep = shared_from_this();
  // Completion ends the relation: observers keep no stream alive after it.
  const auto observers = std::move(observers_);
  observers_.clear();
  for (const auto& o : observers) o->onStreamCompleted(success);
}

void BrowserStream::close() {
  if (completed_ || closing_) return;
  closing_ = true;
  doClose();
  // The transport may let go of the stream once closed, so the queued
  // completion holds it strongly.
  if (!host_ || !host_->scheduleOnMainThread([self = shared_from_this()] { self->signalCompleted(false); }))
    completed_ = true;
}

bool DefaultBrowserStreamHandler::onStreamDataArrived(const std::uint8_t*, std::size_t, std::uint64_t) {
  return false;
}

bool DefaultBrowserStreamHandler::onStreamCompleted(bool) { return false; }

void DefaultBrowserStreamHandler::closeStream() {
  if (const auto stream = stream_.lock()) stream->close();
}

}  // namespace FB
