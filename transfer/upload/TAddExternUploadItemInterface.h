#pragma once
// Adding a local file to the uploads: the root object implements it, and
// whoever produces files for the page (the drop target, the capture and
// recorder bridges) calls it without knowing the upload manager.

#include <cstdint>
#include <string>

class TAddExternUploadItemInterface {
 public:
  virtual ~TAddExternUploadItemInterface() = default;
  // Makes the file a new upload item; gives its index.
  virtual std::uint64_t addFile(const std::u16string& path) = 0;
};
