#pragma once
// Windows code pages on Linux: the conversions between a code page's bytes
// and UTF-16 that the plug-in makes where Windows offers
// MultiByteToWideChar and WideCharToMultiByte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

inline constexpr uint32_t kCodePageGbk = 936;
inline constexpr uint32_t kCodePageBig5 = 950;
inline constexpr uint32_t kCodePageHz = 52936;
inline constexpr uint32_t kCodePageUtf7 = 65000;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// The charset name a code page converts through: 936 "CP936", 950 "CP950",
// 52936 "HZ", 65000 "UTF-7", 65001 "UTF-8", any other n "CP<n>".  The
// system code pages (0 ANSI, 1 OEM, 3 the thread's ANSI) are UTF-8 here.
std::string codePageCharset(uint32_t codePage);

// The code page's bytes as UTF-16.  Unlike Windows without flags, bytes the
// code page does not define (or a sequence cut off at the end) fail the
// whole conversion instead of turning into replacement characters, so that
// callers can fall back to another charset.  nullopt also for an unknown
// code page.  Empty input gives an empty text.
std::optional<std::u16string> multiByteToWide(uint32_t codePage, std::string_view bytes);

// UTF-16 in the code page; characters it lacks (and unpaired surrogates)
// become its default character "?", as Windows does without flags.
// nullopt only for an unknown code page.
std::optional<std::string> wideToMultiByte(uint32_t codePage, std::u16string_view wide);

}  // namespace win
