#pragma once
// A character-set converter over glibc's iconv, with HZ added on either side
// (iconv lacks it; see HzCodec.h).  Names are iconv's, or a Windows code
// page number ("936", "65001"; see CodePage.h); the target may carry
// iconv's "//TRANSLIT" and "//IGNORE" suffixes.

#include <iconv.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/ConvertStatus.h"
#include "platform/win/HzCodec.h"

namespace win {

class CharsetConverter {
 public:
  // nullopt when either name is unknown or empty.
  static std::optional<CharsetConverter> open(std::string_view toCode,
                                              std::string_view fromCode);

  // Source characters the target cannot hold become `replacement` (given in
  // the source charset) instead of stopping the conversion.  Only meant for
  // UTF-16LE sources, whose character length it knows.
  void replaceUnconvertibleWith(std::string replacement) {
    replacement_ = std::move(replacement);
  }

  // Converts all of `in`, appending to `out`.  On a stop (Invalid,
  // Incomplete) `out` keeps what was converted before it.  The output grows
  // from six bytes per input byte by doubling up to 1 MiB and then by 1 MiB
  // steps, so large texts need few calls into iconv.
  ConvertStatus convert(std::string_view in, std::string& out);

  // Appends the closing shift sequence of a stateful target (ISO-2022-JP,
  // UTF-7, HZ) and returns the converter to its initial state, also a
  // stateful source's.
  void finish(std::string& out);

 private:
  struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
  };
  using IconvHandle = std::unique_ptr<void, IconvCloser>;

  CharsetConverter(IconvHandle cd, bool ignoring, bool hzSource, bool hzTarget);

  ConvertStatus iconvStep(std::string_view in, std::string& out);
  bool replaceAt(const char*& in, size_t& left, std::string& out);

  IconvHandle cd_;
  bool ignoring_;
  std::optional<HzDecoder> hzSource_;
  std::optional<HzEncoder> hzTarget_;
  std::string replacement_;
};

}  // namespace win
