#include "host/net/CurlStream.h"

#include <utility>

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
  // The bytes stay with the transfer: it pauses once the cap is reached.
  if (held_) {
    stalled_ = true;
    return;
  }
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
  if (held_ || stalled_) {
    completion_ = success;
    return;
  }
  // The transfer is over: let go of it, and of its body, before the
  // plug-in hears of it and makes the next one.
  transfer_.reset();
  signalCompleted(success);
}

void CurlStream::holdBack(bool hold) {
  held_ = hold;
  if (hold || (!stalled_ && !completion_)) return;
  // On a turn of its own, never inside the receiver's call that released it.
  const std::weak_ptr<CurlStream> weak = std::static_pointer_cast<CurlStream>(shared_from_this());
  host()->scheduleOnMainThread(weak, [](CurlStream& stream) { stream.flush(); });
}

void CurlStream::flush() {
  // Held again meanwhile: the next release flushes.
  if (held_) return;
  if (std::exchange(stalled_, false)) deliverPending();
  if (held_ || stalled_ || !completion_) return;
  deliverCompletion(*std::exchange(completion_, std::nullopt));
}

void CurlStream::doClose() {
  closed_ = true;
  if (!transfer_) return;
  if (const auto engine = engine_.lock()) engine->cancel(transfer_);
  transfer_.reset();
}

}  // namespace hostnet
