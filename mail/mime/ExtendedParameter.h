#pragma once
// Parameters in their extended forms, which mail programs use for names
// outside ASCII and for long values: name*=charset'language'text with the
// text percent-encoded, or the value split over name*0, name*1, ... where a
// starred piece (name*1*) is percent-encoded and the first one names the
// charset.  The library's parameter lookup falls back to these forms when
// the plain one is absent; callers that must convert the charset they name
// read them here.

#include <optional>
#include <string>
#include <string_view>

struct ExtendedParameter {
  std::string bytes;    // the value, its pieces joined and percent-decoded
  std::string charset;  // as the value names it; "" when it names none
};

// The extended form of parameter `name` (any letter case) in a field value
// ("type; a*=...; b*0=..."), or nullopt when the value has none.  Pieces are
// joined from 0 up to the first missing number; name*= wins over pieces.
std::optional<ExtendedParameter> findExtendedParameter(std::string_view value, std::string_view name);
