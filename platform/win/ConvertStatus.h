#pragma once
// How one character-set conversion step ended, in iconv's terms.

namespace win {

enum class ConvertStatus {
  Done,        // all input converted
  Invalid,     // stopped at a sequence the source charset rejects
  Incomplete,  // the input ends inside a multi-byte sequence
};

}  // namespace win
