#pragma once
// TMySimpleStreamHelper: a stream observer that hands every block to a data
// callback as it arrives instead of collecting the body, so a download of any
// size goes straight to its file.  The completion callback then receives an
// empty body.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/fb/SimpleStreamHelper.h"

class TMySimpleStreamHelper : public FB::SimpleStreamHelper {
 public:
  // (block bytes, block length, the length the stream announced or 0)
  using DataCallback = std::function<void(const std::uint8_t*, std::size_t, std::uint64_t)>;

  static constexpr std::size_t kBlockSize = 131072;

  TMySimpleStreamHelper(FB::HttpCallback completion, DataCallback data);
  ~TMySimpleStreamHelper() override;

  // Keeps the helper alive until its stream completes.
  void keepAliveUntilCompleted();

  bool onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t offset) override;
  bool onStreamCompleted(bool success) override;

 private:
  DataCallback data_;
};
