#include "host/net/CurlStream.h"

namespace hostnet {

CurlStream::CurlStream(std::string url, FB::BrowserHostPtr host, std::weak_ptr<CurlEngine> engine,
                       std::shared_ptr<Transfer> transfer)
    : FB::BrowserStream(std::move(url), std::move(host)), engine_(std::move(engine)), transfer_(std::move(transfer)) {}

void CurlStream::deliverResponse(std::uint64_t length, FB::HeaderMap headers) {
  if (closed_) return;
  setResponse(length, std::move(headers));
}

void CurlStream::deliverPending() {
  if (closed_ || !transfer_) return;
  taken_.clear();
  {
    std::lock_guard lock(transfer_->pendingMutex);
    taken_.swap(transfer_->pending);
  }
  if (taken_.empty()) return;
  transfer_->queued -= taken_.size();
  if (transfer_->queued.load() < CurlEngine::kMaxQueued / 2 && transfer_->paused.exchange(false))
    if (const auto engine = engine_.lock()) engine->resume(transfer_);
  signalDataArrived(reinterpret_cast<const std::uint8_t*>(taken_.data()), taken_.size());
}

void CurlStream::deliverCompletion(bool success) {
  if (closed_) return;
  // The transfer is over: let go of it, and of its body, before the
  // plug-in hears of it and makes the next one.
  transfer_.reset();
  signalCompleted(success);
}

void CurlStream::doClose() {
  closed_ = true;
  if (!transfer_) return;
  if (const auto engine = engine_.lock()) engine->cancel(transfer_);
  transfer_.reset();
}

}  // namespace hostnet
