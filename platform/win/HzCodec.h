#pragma once
// HZ (RFC 1843): 7-bit Chinese text where "~{" and "~}" switch between ASCII
// and GB2312 byte pairs with their high bits cleared.  glibc's iconv has no
// HZ converter, so we translate between HZ and GB2312 in its 8-bit form
// (EUC-CN) and let iconv do the rest.

#include <string>
#include <string_view>

#include "platform/win/ConvertStatus.h"

namespace win {

// True for the names HZ goes by ("HZ", "HZ-GB-2312", "HZGB2312"), in any
// letter case.
bool isHzCharsetName(std::string_view name);

// EUC-CN bytes to HZ.  Keeps its shift state between calls; finish() closes
// an open GB2312 run so that the text ends in ASCII mode.
class HzEncoder {
 public:
  // Appends the HZ form of whole GB2312 characters.  A lead byte without its
  // trail byte at the end of gb is Incomplete (and nothing of it is written).
  ConvertStatus encode(std::string_view gb, std::string& out);
  void finish(std::string& out);

 private:
  bool gbMode_ = false;
};

// HZ bytes to EUC-CN.  Keeps its shift state between calls, so a text may
// be fed in any pieces that do not cut an escape or a byte pair; a stop
// leaves the state as it was at the stop, and finish() returns to ASCII.
//
// Rejects what RFC 1843 does not define (an unknown "~" escape, 8-bit
// bytes, a line break inside a GB2312 run) as Invalid, with everything
// before it appended to out; with skipInvalid such bytes are dropped one at
// a time instead, as iconv's "//IGNORE" drops what it cannot read.  A
// redundant "~}" (in ASCII mode already) switches nothing and is skipped.
// Input ending inside an escape or a byte pair is Incomplete.  A run left
// open at the end is accepted.  `used`, when given, receives how many bytes
// of hz were read: all of them, or those before the stop.
class HzDecoder {
 public:
  explicit HzDecoder(bool skipInvalid = false) : skipInvalid_(skipInvalid) {}
  ConvertStatus decode(std::string_view hz, std::string& out, size_t* used = nullptr);
  void finish() { gbMode_ = false; }

 private:
  // The bytes a "~" escape at hz[0] takes (2), or 0 when it is invalid.
  size_t escape(std::string_view hz, std::string& out);

  bool skipInvalid_;
  bool gbMode_ = false;
};

// One whole HZ text (a fresh HzDecoder).
ConvertStatus hzDecode(std::string_view hz, std::string& out);

}  // namespace win
