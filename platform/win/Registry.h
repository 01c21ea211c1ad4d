#pragma once
// The registry: an in-memory tree shared by everything loaded in the process.
//
// Three roots exist (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE), all empty at start; they are independent trees (no
// merged view of the classes root).  Key and value names keep the case they
// were created with but are compared without letter case (ASCII and
// Latin-1 letters).  Key paths are separated by "\"; an empty component
// (leading, doubled or trailing "\") is refused with ERROR_BAD_PATHNAME.
// The value named "" is the key's default value.
//
// The Reg* functions keep the Windows names and result codes because callers
// rely on their exact behaviour (size-first queries, ERROR_MORE_DATA, a
// delete that refuses keys with subkeys).  The Registry class is the plain
// interface for seeding the tree from tests and the page host and for
// looking at it afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace win {

enum class HKEY : std::uintptr_t {};
using REGSAM = DWORD;

inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key` ("" opens `key` itself again).  The
// access mask is checked by the value functions: a key opened without
// KEY_SET_VALUE cannot be written through that handle.  `options` is unused.
LONG RegOpenKeyExW(HKEY key, std::u16string_view subKey, DWORD options, REGSAM sam, HKEY* result);

// Opens `subKey`, creating every missing key on the way.
LONG RegCreateKeyExW(HKEY key, std::u16string_view subKey, REGSAM sam, HKEY* result,
                     DWORD* disposition = nullptr);

// Closing a root handle is accepted and does nothing, as on Windows.
LONG RegCloseKey(HKEY key);

// With `data` null, reports the type and the size in bytes only.  With a
// buffer smaller than the value, stores the needed size in `*size` and gives
// ERROR_MORE_DATA.  String values are stored as the caller gave them (wide
// text, normally with its terminating NUL counted in the size).
LONG RegQueryValueExW(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);

LONG RegSetValueExW(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, std::u16string_view name);

// Removes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY key, std::u16string_view subKey);

// Removes `subKey` with everything below it; with an empty subKey, removes
// the values and subkeys of `key` but keeps the key.
LONG RegDeleteTreeW(HKEY key, std::u16string_view subKey);

// Name of the index-th subkey (in name order, without letter case), or
// ERROR_NO_MORE_ITEMS past the last.
LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name);

// How many subkeys and values the key has (either pointer may be null).
LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values);

class Registry {
 public:
  // Empties all three roots and closes every open handle.
  static void clear();

  // Create the key path as needed and store the value ("" names the default).
  static bool setString(HKEY root, std::u16string_view path, std::u16string_view name,
                        std::u16string_view value);
  static bool setDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value);

  static bool keyExists(HKEY root, std::u16string_view path);
  // The text of a REG_SZ or REG_EXPAND_SZ value up to its first NUL.
  static std::optional<std::u16string> getString(HKEY root, std::u16string_view path,
                                                 std::u16string_view name);
  static std::optional<DWORD> getDword(HKEY root, std::u16string_view path, std::u16string_view name);
  static bool deleteTree(HKEY root, std::u16string_view path);

  // One line per key and per value of the whole registry, in name order
  // (UTF-8): `HKEY_LOCAL_MACHINE\Software\X` for a key, then
  // `HKEY_LOCAL_MACHINE\Software\X : Name = REG_SZ "text"` for each value.
  // Meant for tests comparing the tree before and after an operation.
  static std::vector<std::string> dump();

  // Adds keys and values given in dump()'s line format, so a host can seed
  // the registry from a file.  Blank lines and lines starting with ";" are
  // skipped.  Value lines take REG_SZ "text" (the text runs to the line's
  // last double quote), REG_DWORD <decimal> or "type <n> bytes <hex>…".  A
  // value name may not contain " = ".  On a bad line nothing after it is
  // loaded; `error` says which line and why.
  static bool load(std::string_view lines, std::string* error = nullptr);

  // How many non-root handles are open; tests check that callers close keys.
  static std::size_t openHandleCount();
};

}  // namespace win
