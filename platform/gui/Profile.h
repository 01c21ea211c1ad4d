#pragma once
// The Windows profile file (the user's win.ini), kept in the registry
// stand-in under HKEY_CURRENT_USER\Profile\<section> as string values, so a
// host seeds and reads it like any other setting.  Narrow text is UTF-8.

#include <string_view>

#include "platform/base/WinTypes.h"

namespace win {

// The key's leading decimal number; `fallback` when the key is missing, 0
// when the text holds no number or a negative one.
UINT GetProfileIntA(std::string_view section, std::string_view key, int fallback);
// A null value removes the key.
BOOL WriteProfileStringA(std::string_view section, std::string_view key, const char* value);

}  // namespace win
