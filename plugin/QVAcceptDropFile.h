#pragma once
// The interface through which the drop target reports to the root object.

#include <cstdint>
#include <string>

class QVAcceptDropFile {
 public:
  virtual ~QVAcceptDropFile() = default;
  // A drop begins: forget the paths of the last one.
  virtual void clearDropFiles() = 0;
  virtual void addDropFile(const std::u16string& path) = 0;
  // The drop is complete.
  virtual void onDropFiles() = 0;
  virtual void onDropIn() = 0;
  virtual void onDropOut() = 0;
  // Client coordinates of the target window.
  virtual void onDropMove(std::int32_t x, std::int32_t y) = 0;
};
