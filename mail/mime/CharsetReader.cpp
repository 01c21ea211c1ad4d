#include "mail/mime/CharsetReader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "mail/mime/CMimeCodeBase.h"
#include "platform/win/CodePage.h"
#include "platform/win/HzCodec.h"

namespace mime {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Code points converted per iconv call: enough to keep the calls few,
// small enough to stay in the cache.
constexpr std::size_t kChunk = 4096;

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The bytes a UTF-8 character takes by its first byte's form alone (the
// count of its leading one bits, up to the 6-byte forms of the first UTF-8
// definition); 0 for a byte no character starts with.
std::size_t formLength(unsigned char lead) {
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xF8 && lead < 0xFC) return 5;
  if (lead >= 0xFC && lead < 0xFE) return 6;
  return 0;
}

// Bytes in UTF-8's form at the start of `bytes`: a first byte and as many
// continuation bytes as it announces, whatever value they spell.
std::size_t utf8FormAt(std::string_view bytes) {
  const std::size_t n = formLength(static_cast<unsigned char>(bytes[0]));
  if (n == 0 || bytes.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if (!isContinuation(static_cast<unsigned char>(bytes[i]))) return 0;
  return n;
}

// The bytes of the longest start of a well-formed character at the start
// of `bytes` that cannot be completed (at least one): what one U+FFFD
// replaces.
std::size_t maximalSubpart(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  std::size_t want = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    want = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    want = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    want = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  for (; n < want && n < bytes.size(); ++n) {
    const auto b = static_cast<unsigned char>(bytes[n]);
    const bool fits = n == 1 ? (b >= low && b <= high) : isContinuation(b);
    if (!fits) break;
  }
  return n;
}

void reject(ReadText& out, std::string_view bytes, Rejected rejected) {
  ++out.rejected;
  if (rejected == Rejected::Replace) {
    out.text += kReplacement;
  } else {
    out.text += bytes;
  }
}

// Code point c as UTF-8 at out: its length, or 0 for a surrogate or a
// value beyond U+10FFFF, which have no UTF-8 form.
std::size_t encodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    if (c >= 0xD800 && c < 0xE000) return 0;
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  if (c > 0x10FFFF) return 0;
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Windows code page numbers ("936", "65001") name the charsets they
// convert through, as the converter takes them elsewhere.
std::string resolveName(std::string_view name) {
  constexpr std::size_t kMaxDigits = 9;
  const bool number = !name.empty() && name.size() <= kMaxDigits &&
                      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number) return std::string(name);
  return win::codePageCharset(static_cast<std::uint32_t>(std::stoul(std::string(name))));
}

// Bytes per code unit: 2 for UTF-16 and UCS-2, 4 for UTF-32 and UCS-4,
// under whatever name; 1 for every other charset.  Measured rather than
// looked up, as the names vary: a second "A" adds one unit (a byte-order
// mark, if any, comes with the first).
std::size_t measureUnit(const std::string& name) {
  const iconv_t cd = iconv_open(name.c_str(), "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
  const IconvHandle handle(cd);
  const auto bytesFor = [cd] {
    char a[4] = {'A', 0, 0, 0};
    char* in = a;
    std::size_t left = sizeof a;
    char written[16];
    char* out = written;
    std::size_t room = sizeof written;
    if (iconv(cd, &in, &left, &out, &room) == static_cast<std::size_t>(-1)) return std::size_t{0};
    return sizeof written - room;
  };
  bytesFor();
  const std::size_t unit = bytesFor();
  return unit == 2 || unit == 4 ? unit : 1;
}

// One converter to UTF-32LE, read from in pieces that may end anywhere
// between characters.
class Utf32Reader {
 public:
  static std::optional<Utf32Reader> open(const std::string& name) {
    const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    return Utf32Reader(IconvHandle(cd), name);
  }

  void read(std::string_view bytes, ReadText& out, Rejected rejected) {
    auto* cd = static_cast<iconv_t>(cd_.get());
    char* in = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    // Where a call that stopped at a rejected sequence began, while it is
    // not known whether the converter stopped before the sequence or took
    // it first (glibc's CP949 takes an unassigned pair such as A2 E8, its
    // ISO-2022-CN-EXT a lone SO).  The next call tells: it is stuck at once
    // when a sequence is still ahead, and then the converter, shown that
    // call's bytes again, tells whether it took one before as well.
    const char* unsureFrom = nullptr;
    while (left > 0) {
      char* const start = in;
      char* outPtr = reinterpret_cast<char*>(chunk_.get());
      std::size_t room = kChunk * sizeof(char32_t);
      const std::size_t result = iconv(cd, &in, &left, &outPtr, &room);
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
      const bool stuck = error == EILSEQ && in == start;
      if (unsureFrom && (!stuck || endsInTakenSequence(unsureFrom, static_cast<std::size_t>(start - unsureFrom))))
        rejectTaken(unsureFrom, start, out, rejected);
      unsureFrom = nullptr;
      flush(reinterpret_cast<char*>(chunk_.get()), outPtr, static_cast<std::size_t>(in - start), out);
      if (error == 0 || error == E2BIG) continue;
      if (error != EILSEQ) {
        // Cut off inside a character at the end (EINVAL).
        reject(out, std::string_view(in, left), rejected);
        break;
      }
      if (stuck) {
        // Fixed-width charsets lose a whole unit, so the units after it
        // stay in step.
        const std::size_t n = std::min(unitBytes(), left);
        reject(out, std::string_view(in, n), rejected);
        in += n;
        left -= n;
      } else if (left == 0) {
        rejectTaken(start, in, out, rejected);
      } else {
        unsureFrom = start;
      }
    }
  }

  // What the converter still holds back (some wait for a combining mark
  // that may follow a character).
  void finish(ReadText& out) {
    char* outPtr = reinterpret_cast<char*>(chunk_.get());
    std::size_t room = kChunk * sizeof(char32_t);
    iconv(static_cast<iconv_t>(cd_.get()), nullptr, nullptr, &outPtr, &room);
    flush(reinterpret_cast<char*>(chunk_.get()), outPtr, 0, out);
  }

 private:
  Utf32Reader(IconvHandle cd, std::string name) : cd_(std::move(cd)), name_(std::move(name)) {}

  std::size_t unitBytes() {
    if (unit_ == 0) unit_ = measureUnit(name_);
    return unit_;
  }

  // A rejected sequence the converter took before it stopped: the end of
  // [from, at), already counted as read.  Its bytes are the shortest such
  // end that the converter rejects whole on its own.  When none is found,
  // the sequence is replaced even where bytes are kept: nothing tells them.
  void rejectTaken(const char* from, const char* at, ReadText& out, Rejected rejected) {
    constexpr std::size_t kLongest = 4;
    std::size_t n = 1;
    while (n <= kLongest && n <= static_cast<std::size_t>(at - from) && !endsInTakenSequence(at - n, n)) ++n;
    if (n > kLongest || n > static_cast<std::size_t>(at - from)) n = 0;
    out.evidence -= std::min(out.evidence, n);
    reject(out, std::string_view(at - n, n), n == 0 ? Rejected::Replace : rejected);
  }

  // Whether the converter, from its initial state, reads all of
  // [first, first + n) and then rejects a sequence it took.  The state the
  // reader was in is not known here; the charsets that take sequences keep
  // none between characters, or only a shift that the bytes themselves set.
  bool endsInTakenSequence(const char* first, std::size_t n) {
    if (!probe_) {
      const iconv_t cd = iconv_open("UTF-32LE", name_.c_str());
      if (cd == reinterpret_cast<iconv_t>(-1)) return false;
      probe_.reset(cd);
    }
    auto* cd = static_cast<iconv_t>(probe_.get());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(first);
    std::size_t left = n;
    for (;;) {
      char32_t scratch[64];
      char* outPtr = reinterpret_cast<char*>(scratch);
      std::size_t room = sizeof scratch;
      if (iconv(cd, &in, &left, &outPtr, &room) != static_cast<std::size_t>(-1)) return false;
      if (errno != E2BIG) return errno == EILSEQ && left == 0;
    }
  }

  // The code points from first to last as UTF-8; `consumed` input bytes
  // made them.  A code point with no UTF-8 form counts as rejected.
  void flush(const char* first, const char* last, std::size_t consumed, ReadText& out) {
    std::size_t ascii = 0;
    char* next = utf8_.get();
    for (const char* p = first; p + 4 <= last; p += 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(p);
      const char32_t c = b[0] | b[1] << 8 | b[2] << 16 | static_cast<char32_t>(b[3]) << 24;
      if (c < 0x80) {
        *next++ = static_cast<char>(c);
        ++ascii;
        continue;
      }
      const std::size_t n = encodeUtf8(c, next);
      if (n == 0) {
        ++out.rejected;
        next = std::copy(kReplacement.begin(), kReplacement.end(), next);
      }
      next += n;
    }
    out.text.append(utf8_.get(), static_cast<std::size_t>(next - utf8_.get()));
    out.evidence += consumed > ascii ? consumed - ascii : 0;
  }

  IconvHandle cd_;
  IconvHandle probe_;  // a second converter, opened when first needed
  std::string name_;
  std::size_t unit_ = 0;  // measured when first needed
  // Written by each call before they are read: left uninitialised.
  std::unique_ptr<char32_t[]> chunk_ = std::make_unique_for_overwrite<char32_t[]>(kChunk);
  std::unique_ptr<char[]> utf8_ = std::make_unique_for_overwrite<char[]>(kChunk * 4);  // a chunk as UTF-8
};

// HZ through its GB2312 form: the HZ layer rejects what RFC 1843 does not
// define, GB2312 the byte pairs it does not assign.  A pair that HZ allows
// and GB2312 rejects is kept in its 8-bit form.
std::optional<ReadText> readHz(std::string_view bytes, Rejected rejected) {
  auto gb = Utf32Reader::open("GB2312");
  if (!gb) return std::nullopt;
  ReadText out;
  win::HzDecoder hz;
  std::string pairs;
  while (!bytes.empty()) {
    pairs.clear();
    std::size_t used = 0;
    const win::ConvertStatus status = hz.decode(bytes, pairs, &used);
    gb->read(pairs, out, rejected);
    bytes.remove_prefix(used);
    if (status == win::ConvertStatus::Done) break;
    const std::size_t cut = status == win::ConvertStatus::Invalid ? 1 : bytes.size();
    reject(out, bytes.substr(0, cut), rejected);
    bytes.remove_prefix(cut);
  }
  gb->finish(out);
  return out;
}

}  // namespace

std::size_t utf8CharLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (static_cast<unsigned char>(bytes[0]) < 0x80) return 1;
  const std::size_t n = maximalSubpart(bytes);
  return n >= 2 && n == utf8FormAt(bytes) ? n : 0;
}

void appendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, encodeUtf8(c, bytes));
}

ReadText readUtf8(std::string_view bytes, Rejected rejected) {
  ReadText out;
  out.text.reserve(bytes.size());
  std::size_t formEnd = 0;  // the end of the last rejected sequence in UTF-8's form
  std::size_t run = 0;      // the start of the well-formed bytes not yet copied
  std::size_t i = 0;
  const auto copyRun = [&] { out.text.append(bytes.substr(run, i - run)); };
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const std::size_t n = utf8CharLength(rest);
    if (n != 0) {
      if (n > 1) out.evidence += n;
      i += n;
      continue;
    }
    copyRun();
    if (i >= formEnd) {
      const std::size_t form = utf8FormAt(rest);
      out.evidence += form;
      formEnd = i + form;
    }
    const std::size_t cut = maximalSubpart(rest);
    reject(out, rest.substr(0, cut), rejected);
    i += cut;
    run = i;
  }
  copyRun();
  return out;
}

bool namesUtf8(std::string_view name) {
  const std::string resolved = resolveName(name);
  return equalsNoCase(resolved, "UTF-8") || equalsNoCase(resolved, "UTF8");
}

std::optional<ReadText> readCharset(std::string_view bytes, std::string_view name, Rejected rejected) {
  const std::string resolved = resolveName(name);
  // An empty name would open the converter of the process's locale.
  if (resolved.empty()) return std::nullopt;
  if (namesUtf8(resolved)) return readUtf8(bytes, rejected);
  if (win::isHzCharsetName(resolved)) return readHz(bytes, rejected);
  auto reader = Utf32Reader::open(resolved);
  if (!reader) return std::nullopt;
  ReadText out;
  out.text.reserve(bytes.size());
  reader->read(bytes, out, rejected);
  reader->finish(out);
  return out;
}

}  // namespace mime
