#pragma once
// Stands in for the root object's upload-adding object: it records each
// path and numbers the items from 0, as the upload manager does.

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/upload/TAddExternUploadItemInterface.h"

class CountingUploader : public TAddExternUploadItemInterface {
 public:
  std::uint64_t addFile(const std::u16string& path) override {
    added.push_back(path);
    return added.size() - 1;
  }
  std::vector<std::u16string> added;
};
