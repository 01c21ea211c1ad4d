#pragma once
// The two small interfaces through which other parts report to the root
// object: the drop target's reports, and adding a local file to the uploads.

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

class TAddExternUploadItemInterface {
 public:
  virtual ~TAddExternUploadItemInterface() = default;
  // Makes the file a new upload item; gives its index.
  virtual std::uint64_t addFile(const std::u16string& path) = 0;
};
