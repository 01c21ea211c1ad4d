/*
 * Passes each arriving block to the data callback together with the stream's announced length.
 * Once the stream completes, the callback is cleared, and any further block falls back to the base
 * helper's handling.
 */
#include "transfer/download/TMySimpleStreamHelper.h"

#include <utility>

TMySimpleStreamHelper::TMySimpleStreamHelper(FB::HttpCallback completion, DataCallback data)
    : FB::SimpleStreamHelper(std::move(completion), kBlockSize), data_(std::move(data)) {}

TMySimpleStreamHelper::~TMySimpleStreamHelper() = default;

void TMySimpleStreamHelper::keepAliveUntilCompleted() {
  // shared_from_this requires that the helper is already owned by a shared_ptr when this is
  // called.
  setSelfReference(std::static_pointer_cast<FB::SimpleStreamHelper>(shared_from_this()));
}

bool TMySimpleStreamHelper::onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  // Without a data callback, the base class handles the block.
  if (!data_) return FB::SimpleStreamHelper::onStreamDataArrived(data, size, offset);
  const auto stream = getStream();
  // The announced length is 0 when the stream is gone.
  data_(data, size, stream ? stream->getLength() : 0);
  return true;
}

bool TMySimpleStreamHelper::onStreamCompleted(bool success) {
  // Nothing after the completion may reach the data callback's owner.
  data_ = nullptr;
  return FB::SimpleStreamHelper::onStreamCompleted(success);
}
