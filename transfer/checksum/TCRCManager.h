#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fb/JSAPIAuto.h"
#include "transfer/checksum/TCRCBase.h"

// The page's checksum calculator, made anew by the root object's "mycrc"
// from a checksum type number (0 CRC-32, 1 MD5, 2 SHA-1, any other value the
// combined check value).  The page feeds it byte arrays, texts or a data
// object, then asks for the result; finish, reset and result keep the rules
// of the checksum family.  It holds no reference to the plug-in, the host or
// any page object beyond the call that passes one.
class TCRCManager : public FB::JSAPIAuto {
 public:
  // update_blob refuses data objects that announce more bytes than this: all
  // of it is held in memory before it is fed.
  static constexpr std::uint64_t kMaxBlobLength = std::uint64_t{1} << 30;

  explicit TCRCManager(std::int32_t type);

  // Page array of byte values (numbers 0 to 255), typed arrays included.
  void update(const FB::ByteList& bytes);
  // The UTF-8 bytes of the text.
  void update_str(const std::string& text);
  // Reads a data object with a "length" property and a "getBytes(offset,
  // count)" function, `chunk` bytes per call, and feeds everything the calls
  // return with one update at the end, so a failure feeds nothing.  Refuses a
  // chunk of 0 (the reading would never advance) and a length over
  // kMaxBlobLength with a script error before any call, and an answer with
  // fewer bytes than asked for with a script error at once: the checksum
  // would miss bytes of the object.
  void update_blob(const FB::JSObjectPtr& object, std::uint64_t chunk);
  void finish();
  void reset();
  std::string result();

 private:
  const std::shared_ptr<TCRCBase> algorithm_;
};
