#pragma once
// Conversions between the plug-in's two kinds of text: narrow UTF-8
// (page strings, protocol text) and wide UTF-16 (paths, Windows-style calls).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// Thrown by utf8ToWide for bytes that are not well-formed UTF-8.
class utf_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rejects malformed UTF-8 with utf_error, as callers rely on.
std::u16string utf8ToWide(std::string_view utf8);

// Unpaired surrogates cannot be written as UTF-8; they raise utf_error too.
std::string wideToUtf8(std::u16string_view wide);

// As the two above, for callers that only need to know whether the text
// converts: nullopt where those throw utf_error.
std::optional<std::u16string> tryUtf8ToWide(std::string_view utf8);
std::optional<std::string> tryWideToUtf8(std::u16string_view wide);

}  // namespace base
