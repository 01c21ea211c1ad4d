#pragma once
// Reading strings from the registry's classes root (file associations).
// Missing keys and values are ordinary answers, never errors.

#include <optional>
#include <string>
#include <string_view>

// The REG_SZ value `name` of HKEY_CLASSES_ROOT\subKey, up to its first NUL.
// False for a missing key or value, a value of another type or a failed
// read; out is then unchanged.
bool readClassesRootString(std::u16string_view subKey, std::u16string_view name, std::u16string& out);

// The "Content Type" of an extension given with its dot (".jpg"), whatever
// the value's registry type, up to its first NUL.  nullopt when there is
// none, when it is empty or when it is not well-formed text.
std::optional<std::u16string> registeredContentType(std::u16string_view dottedExtension);
