#include "platform/win/CharsetConverter.h"

#include <algorithm>
#include <cerrno>

#include <utility>

#include "platform/base/AsciiText.h"
#include "platform/win/CodePage.h"
#include "platform/win/HzCodec.h"

namespace win {

namespace {

constexpr size_t kGrowthStep = 1u << 20;
constexpr std::string_view kHzPivot = "GB2312";

// The charset name without iconv's "//" suffixes, and the suffixes.
std::pair<std::string_view, std::string_view> splitSuffixes(std::string_view name) {
  const size_t at = name.find("//");
  if (at == std::string_view::npos) return {name, {}};
  return {name.substr(0, at), name.substr(at)};
}

// Windows code page numbers ("936", "65001") name their charsets, as pages
// written against Windows converters expect; other names go to iconv as
// they are.
std::string resolveName(std::string_view name) {
  constexpr std::size_t kMaxDigits = 9;  // stays within 32 bits
  const bool number = name.size() <= kMaxDigits &&
                      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number) return std::string(name);
  return codePageCharset(static_cast<uint32_t>(std::stoul(std::string(name))));
}

bool hasIgnore(std::string_view suffixes) {
  return base::asciiLowered(suffixes).find("ignore") != std::string::npos;
}

// Grows the free room at the end of a conversion buffer of `room` bytes.
size_t grownRoom(size_t room) { return room + std::min(room, kGrowthStep); }

size_t utf16CharLength(const char* p, size_t left) {
  auto unit = [p](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(p[i])) |
           static_cast<unsigned>(static_cast<unsigned char>(p[i + 1])) << 8;
  };
  if (left >= 4 && unit(0) >= 0xD800 && unit(0) < 0xDC00 && unit(2) >= 0xDC00 && unit(2) < 0xE000) {
    return 4;
  }
  return std::min<size_t>(2, left);
}

}  // namespace

CharsetConverter::CharsetConverter(IconvHandle cd, bool ignoring, bool hzSource, bool hzTarget)
    : cd_(std::move(cd)), ignoring_(ignoring) {
  if (hzSource) hzSource_.emplace(ignoring);
  if (hzTarget) hzTarget_.emplace();
}

std::optional<CharsetConverter> CharsetConverter::open(std::string_view toCode,
                                                       std::string_view fromCode) {
  const auto [toCodeName, toSuffixes] = splitSuffixes(toCode);
  const auto [fromCodeName, fromSuffixes] = splitSuffixes(fromCode);
  // iconv reads an empty name as the locale's charset; a conversion must not
  // depend on the process locale, so an empty name is as unknown as a wrong one.
  if (toCodeName.empty() || fromCodeName.empty()) return std::nullopt;
  const std::string toName = resolveName(toCodeName);
  const std::string fromName = resolveName(fromCodeName);
  const bool hzTarget = isHzCharsetName(toName);
  const bool hzSource = isHzCharsetName(fromName);
  const std::string to = std::string(hzTarget ? kHzPivot : toName) + std::string(toSuffixes);
  const std::string from = std::string(hzSource ? kHzPivot : fromName) + std::string(fromSuffixes);
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  return CharsetConverter(IconvHandle(cd), hasIgnore(toSuffixes), hzSource, hzTarget);
}

ConvertStatus CharsetConverter::convert(std::string_view in, std::string& out) {
  std::string gb;
  ConvertStatus sourceStatus = ConvertStatus::Done;
  if (hzSource_) {
    sourceStatus = hzSource_->decode(in, gb);
    in = gb;
  }
  ConvertStatus status = ConvertStatus::Done;
  if (hzTarget_) {
    std::string mid;
    status = iconvStep(in, mid);
    const ConvertStatus encoded = hzTarget_->encode(mid, out);
    if (status == ConvertStatus::Done) status = encoded;
  } else {
    status = iconvStep(in, out);
  }
  return status != ConvertStatus::Done ? status : sourceStatus;
}

bool CharsetConverter::replaceAt(const char*& in, size_t& left, std::string& out) {
  if (replacement_.empty() || left == 0) return false;
  const size_t skip = utf16CharLength(in, left);
  in += skip;
  left -= skip;
  const std::string replacement = std::exchange(replacement_, {});
  const ConvertStatus status = iconvStep(replacement, out);
  replacement_ = replacement;
  return status == ConvertStatus::Done;
}

ConvertStatus CharsetConverter::iconvStep(std::string_view in, std::string& out) {
  auto* cd = static_cast<iconv_t>(cd_.get());
  const char* next = in.data();
  size_t left = in.size();
  // Left uninitialised: only the pages iconv writes are ever touched, which
  // matters with a first guess of six bytes per input byte.
  size_t room = 6 * in.size() + 1;
  auto buffer = std::make_unique_for_overwrite<char[]>(room);
  while (true) {
    char* inPtr = const_cast<char*>(next);
    char* outPtr = buffer.get();
    size_t outLeft = room;
    const size_t before = left;
    const size_t result = iconv(cd, &inPtr, &left, &outPtr, &outLeft);
    const int error = errno;
    next = inPtr;
    out.append(buffer.get(), outPtr - buffer.get());
    if (result != static_cast<size_t>(-1)) return ConvertStatus::Done;
    if (error == E2BIG) {
      room = grownRoom(room);
      buffer = std::make_unique_for_overwrite<char[]>(room);
      continue;
    }
    // glibc reports EILSEQ after "//IGNORE" skipped something even when it
    // used up the input; it can also pause at an internal block boundary,
    // so a call that made progress is simply repeated.
    if (error == EILSEQ && ignoring_ && (left == 0 || left < before)) {
      if (left == 0) return ConvertStatus::Done;
      continue;
    }
    if (error == EILSEQ && replaceAt(next, left, out)) continue;
    return error == EINVAL ? ConvertStatus::Incomplete : ConvertStatus::Invalid;
  }
}

void CharsetConverter::finish(std::string& out) {
  auto* cd = static_cast<iconv_t>(cd_.get());
  std::string tail(16, '\0');
  size_t used = 0;
  while (true) {
    char* outPtr = tail.data() + used;
    size_t outLeft = tail.size() - used;
    const size_t result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    used = outPtr - tail.data();
    if (result != static_cast<size_t>(-1) || errno != E2BIG) break;
    tail.resize(tail.size() * 2);
  }
  tail.resize(used);
  if (hzSource_) hzSource_->finish();
  if (hzTarget_) {
    hzTarget_->encode(tail, out);
    hzTarget_->finish(out);
  } else {
    out += tail;
  }
}

}  // namespace win
