#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A checksum of a byte stream that arrives in pieces.
//
// Life of an object: any number of `update` calls, `finish`, then `result` as
// often as wanted; `reset` starts over.  No operation fails: every input,
// including no bytes at all, has a result.  An object is used by one thread at
// a time and holds no reference to anything else.
class TCRCBase {
 public:
  virtual ~TCRCBase() = default;

  // Feeds `size` bytes at `data` (which may be null when `size` is 0).
  // Returns the count taken, which is always `size`.
  virtual std::uint64_t update(const void* data, std::uint64_t size) = 0;

  // Completes the digest.  Returns 0.
  virtual int finish() = 0;

  // Starts over.  What survives a reset differs by class; see each class.
  virtual void reset() = 0;

  // The checksum as ASCII text.  Never finishes a digest by itself: it
  // formats the current state, whatever it is.
  virtual std::string result() const = 0;

 protected:
  TCRCBase() = default;
  TCRCBase(const TCRCBase&) = default;
  TCRCBase& operator=(const TCRCBase&) = default;
};

// Makes a new checksum object of the class a checksum type number selects:
// 0 TCRC32, 1 TMD5Checksum, 2 TSHA1Checksum, any other value TQvxChecksum.
std::shared_ptr<TCRCBase> createChecksum(std::int32_t type);
