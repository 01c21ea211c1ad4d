#pragma once
// What the recorder COM classes hand a script besides the exports: the
// result file's bytes as Base64 text, and texts passed through the thread's
// ANSI code page; and whose allowed sites say where they may be scripted.

#include <string>
#include <string_view>

namespace recorders {

// The classes are safe for scripting only on pages of the sites the
// plug-in's registration allows (its class id comes from the build).
inline constexpr std::u16string_view kAllowedSitesClassId = u"" QV_PLUGIN_CLASS_ID;

// The whole file as Base64 (standard alphabet, "=" padding) in the line
// layout of the platform's Base64 encoder without flags: every full line of
// 76 characters is followed by CR LF, the last shorter line is not, and the
// padded group of the last 1 or 2 bytes follows it directly.  So 57 bytes
// give one line and CR LF; 58 bytes that, then "xx==".  "" when the file
// cannot be opened or read.  The file is read in blocks.
std::string ResultContentBase64(std::u16string_view path);

// The text as it comes back from the ANSI code page (UTF-8 here): the
// characters it cannot carry, unpaired surrogates, become "?".
std::u16string AnsiRoundTrip(std::u16string_view text);

}  // namespace recorders
