#include "mail/mime/CMimeHeader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mail/mime/CFieldCodeBase.h"
#include "mail/mime/ExtendedParameter.h"
#include "mail/mime/MimeChar.h"
#include "mail/mime/MimeCharset.h"
#include "mail/mime/MimeEnvironment.h"
#include "platform/base/AsciiText.h"

namespace {

using base::startsWithNoCase;

std::unique_ptr<CFieldCodeBase> coderFor(const CMimeHeaderField& field) {
  auto coder = CFieldCodeBase::CreateCoder(field.name);
  coder->charset = field.charset;
  // The value follows the name and ": " on its first line.
  coder->startColumn = static_cast<std::int32_t>(std::min<std::size_t>(field.name.size() + 2, INT32_MAX));
  coder->SetInput(field.value.data(),
                  static_cast<std::int32_t>(std::min<std::size_t>(field.value.size(), INT32_MAX)));
  coder->isEncoding = true;
  return coder;
}

// Whether any of the eight bytes at `p` is a control byte (below 0x20, or
// 0x7F), tested as one word: a byte below 0x20 borrows into its top bit
// when 0x20 is taken from it, and 0x7F is the byte that turns to zero
// under an exclusive or with 0x7F.  A borrow carried on from a lower byte
// only follows a byte that matched.
bool wordHoldsControl(const char* p) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, sizeof x);
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const std::uint64_t del = x ^ (kOnes * 0x7F);
  return ((((x - kOnes * 0x20) & ~x) | ((del - kOnes) & ~del)) & kHighs) != 0;
}

// A control byte other than a tab or a fold (CR LF, or an LF alone as mail
// saved by Unix programs has it, and a blank).  Every field loaded is
// tested, most of them long runs without any control byte: those go by
// eight bytes at a time.
bool holdsStrayControl(std::string_view raw) {
  const auto blankAt = [&](std::size_t i) { return i < raw.size() && base::isSpaceOrTab(raw[i]); };
  for (std::size_t i = 0; i < raw.size();) {
    if (raw.size() - i >= 8 && !wordHoldsControl(raw.data() + i)) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n' && blankAt(i + 2)) {
      i += 3;
      continue;
    }
    if (c == '\n' && blankAt(i + 1)) {
      i += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    ++i;
  }
  return false;
}

bool isBlankAt(const std::string& v, std::size_t i) { return mime::isBlank(static_cast<unsigned char>(v[i])); }

// The end of a quoted string that opens at `start`: just after its closing
// quote; npos when it is never closed.
std::size_t quotedEnd(const std::string& v, std::size_t start, const std::vector<bool>& ascii) {
  const auto isAscii = [&](std::size_t i) { return ascii.empty() || ascii[i]; };
  for (std::size_t i = start + 1; i < v.size(); ++i) {
    if (v[i] == '\\' && isAscii(i)) {
      ++i;
    } else if (v[i] == '"' && isAscii(i)) {
      return i + 1;
    }
  }
  return std::string::npos;
}

// Where a parameter's raw value ends: through the closing quote of a quoted
// value; else at the next ";" with the blanks before it left out, and a
// trailing comment ("us-ascii (Plain text)") too.  Senders write file
// names unquoted ("report.pdf", an encoded word that decoded to "my
// file.pdf"), so neither a blank nor a special ends such a value.
std::size_t rawParameterEnd(const std::string& v, std::size_t start, const std::vector<bool>& quoting) {
  if (start < v.size() && v[start] == '"') {
    const std::size_t close = quotedEnd(v, start, quoting);
    if (close != std::string::npos) return close;
  }
  std::size_t end = std::min(v.find(';', start), v.size());
  while (end > start && isBlankAt(v, end - 1)) --end;
  if (end > start && v[end - 1] == ')') {
    const std::size_t open = v.rfind('(', end - 1);
    if (open != std::string::npos && open > start && isBlankAt(v, open - 1)) {
      end = open;
      while (end > start && isBlankAt(v, end - 1)) --end;
    }
  }
  return end;
}

// A quoted value's content: the quotes gone and each quoted pair "\\x"
// read as x.
std::string unquoted(std::string_view raw, std::string_view charset) {
  if (raw.empty() || raw.front() != '"') return std::string(raw);
  raw.remove_prefix(1);
  if (!raw.empty() && raw.back() == '"') raw.remove_suffix(1);
  return mime::unescapeQuotedPairs(raw, mime::usableCharset(charset));
}

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool fitsInt(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// ---- CMimeHeaderField ------------------------------------------------------

std::int32_t CMimeHeaderField::Load(const char* text, std::int32_t length) {
  return Load(text, length, mime::LineMode{});
}

std::int32_t CMimeHeaderField::Load(const char* text, std::int32_t length, const mime::LineMode& mode) {
  name.clear();
  value.clear();
  charset.clear();
  loadedText_.clear();
  if (!text || length <= 0) return 0;
  const std::int64_t n = length;
  std::int64_t pos = 0;
  // Continuation lines with no field before them are dropped.
  while (pos < n && mime::isBlank(static_cast<unsigned char>(text[pos]))) {
    if (text[pos] == '\r' || (mode.bareLf && text[pos] == '\n')) return 0;
    const mime::LineBreak end = mime::findLineBreak(text, pos, n, mode.bareLf);
    if (!end.found()) return 0;
    pos = end.at + end.size;
  }
  if (pos >= n) return 0;
  std::int64_t colon = pos;
  while (colon < n && text[colon] != ':' && text[colon] != '\r' && text[colon] != '\n' && text[colon] != '\0')
    ++colon;
  std::int64_t valueStart = pos;  // a line without a colon is all value
  if (colon < n && text[colon] == ':') {
    name.assign(text + pos, static_cast<std::size_t>(colon - pos));
    valueStart = colon + 1;
  }
  while (valueStart < n && base::isSpaceOrTab(text[valueStart])) ++valueStart;
  mime::LineBreak end = mime::findLineBreak(text, valueStart, n, mode.bareLf);
  if (!end.found()) return 0;
  while (end.at + end.size < n && base::isSpaceOrTab(text[end.at + end.size])) {
    end = mime::findLineBreak(text, end.at + end.size, n, mode.bareLf);
    if (!end.found()) return 0;
  }
  std::string_view raw(text + valueStart, static_cast<std::size_t>(end.at - valueStart));
  const std::string crlf = mode.toCrLf && mime::holdsBareLf(raw) ? mime::withCrLf(raw) : std::string();
  if (!crlf.empty()) raw = crlf;
  auto coder = CFieldCodeBase::CreateCoder(name);
  coder->SetInput(raw.data(), static_cast<std::int32_t>(raw.size()));
  coder->isEncoding = false;
  value.resize(static_cast<std::size_t>(std::max(coder->GetDecodedLength(), 0)));
  const std::int32_t decoded = coder->Decode(value.data(), static_cast<std::int32_t>(value.size()));
  value.resize(static_cast<std::size_t>(std::max(decoded, 0)));
  charset = coder->charset;
  if (!holdsStrayControl(raw)) {
    loadedText_ = raw;
    loadedValue_ = value;
    loadedCharset_ = charset;
  }
  return static_cast<std::int32_t>(end.at + end.size);
}

const std::string* CMimeHeaderField::LoadedText() const {
  if (loadedText_.empty() || value != loadedValue_ || charset != loadedCharset_) return nullptr;
  return &loadedText_;
}

std::int32_t CMimeHeaderField::GetLength() const {
  const std::string* loaded = LoadedText();
  const std::int32_t encoded =
      loaded ? mime::toLength(static_cast<std::int64_t>(loaded->size())) : coderFor(*this)->GetEncodedLength();
  if (encoded < 0) return mime::kFailed;
  return mime::toLength(static_cast<std::int64_t>(name.size()) + encoded + 4);
}

std::int32_t CMimeHeaderField::Store(char* out, std::int32_t room) const {
  if (const std::string* loaded = LoadedText()) {
    const std::int64_t length = static_cast<std::int64_t>(name.size() + loaded->size()) + 4;
    if (!out || room < length) return 0;
    std::memcpy(out, name.data(), name.size());
    std::memcpy(out + name.size(), ": ", 2);
    std::memcpy(out + name.size() + 2, loaded->data(), loaded->size());
    std::memcpy(out + length - 2, "\r\n", 2);
    return static_cast<std::int32_t>(length);
  }
  auto coder = coderFor(*this);
  const std::int32_t encoded = coder->GetEncodedLength();
  const std::int32_t length =
      encoded < 0 ? mime::kFailed : mime::toLength(static_cast<std::int64_t>(name.size()) + encoded + 4);
  if (length < 0) return mime::kFailed;
  // Less room than the bound fails whole instead of truncating the value.
  if (!out || room < length) return 0;
  std::int64_t pos = 0;
  std::memcpy(out, name.data(), name.size());
  pos += static_cast<std::int64_t>(name.size());
  std::memcpy(out + pos, ": ", 2);
  pos += 2;
  const std::int32_t written = coder->Encode(out + pos, static_cast<std::int32_t>(room - pos - 2));
  if (written < 0) return mime::kFailed;
  pos += written;
  std::memcpy(out + pos, "\r\n", 2);
  return static_cast<std::int32_t>(pos + 2);
}

std::string CMimeHeaderField::GetValueWithoutParameters() const {
  const std::size_t semicolon = value.find(';');
  if (semicolon == std::string::npos) return value;
  std::size_t end = semicolon;
  while (end > 0 && mime::isBlank(static_cast<unsigned char>(value[end - 1]))) --end;
  return value.substr(0, end);
}

bool CMimeHeaderField::FindParameter(std::string_view param, std::int32_t* offset,
                                     std::int32_t* length) const {
  std::size_t pos = value.find(';');
  if (pos == std::string::npos || param.empty()) return false;
  // Quotes and backslashes that are characters of their own in the value's
  // charset: not a trail byte 0x5C of Big5, nor JIS bytes between shifts.
  // No character ends in a quote, so without a backslash or a shift every
  // quote stands on its own and the value need not be read by characters.
  const bool mayHideQuoting = value.find_first_of("\\\x1B\x0E") != std::string::npos;
  const std::vector<bool> quoting =
      mayHideQuoting ? mime::standaloneAscii(value, mime::usableCharset(charset), "\"\\") : std::vector<bool>{};
  while (pos < value.size()) {
    while (pos < value.size() && (value[pos] == ';' || isBlankAt(value, pos))) ++pos;
    const std::size_t eq = value.find('=', pos);
    if (eq == std::string::npos) return false;
    std::size_t nameEnd = eq;
    while (nameEnd > pos && isBlankAt(value, nameEnd - 1)) --nameEnd;
    std::size_t rawStart = eq + 1;
    while (rawStart < value.size() && isBlankAt(value, rawStart)) ++rawStart;
    const std::size_t rawEnd = rawParameterEnd(value, rawStart, quoting);
    if (mime::equalsNoCase(std::string_view(value).substr(pos, nameEnd - pos), param)) {
      if (offset) *offset = static_cast<std::int32_t>(rawStart);
      if (length) *length = static_cast<std::int32_t>(rawEnd - rawStart);
      return true;
    }
    pos = std::max(rawEnd, eq + 1);
  }
  return false;
}

std::string CMimeHeaderField::GetParameter(std::string_view param) const {
  std::int32_t offset = 0, length = 0;
  if (!FindParameter(param, &offset, &length)) {
    const auto extended = findExtendedParameter(value, param);
    return extended ? extended->bytes : "";
  }
  return unquoted(
      std::string_view(value).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)), charset);
}

void CMimeHeaderField::SetParameter(std::string_view param, std::string_view v) {
  const std::string quoted = "\"" + mime::escapeQuotedPairs(v, mime::usableCharset(charset)) + "\"";
  std::int32_t offset = 0, length = 0;
  if (FindParameter(param, &offset, &length)) {
    value.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length), quoted);
    return;
  }
  value.append("; ").append(param).append("=").append(quoted);
}

// ---- CMimeHeader -----------------------------------------------------------

void CMimeHeader::Clear() { fields.clear(); }

std::int32_t CMimeHeader::GetLength() const {
  std::int64_t total = 2;
  for (const auto& field : fields) {
    const std::int32_t length = field.GetLength();
    if (length < 0) return mime::kFailed;
    total += length;
  }
  return mime::toLength(total);
}

std::int32_t CMimeHeader::Store(char* out, std::int32_t room) const {
  if (!out || room <= 0) return 0;
  std::int64_t pos = 0;
  for (const auto& field : fields) {
    const std::int32_t written = field.Store(out + pos, static_cast<std::int32_t>(room - pos));
    if (written <= 0) return written;
    pos += written;
  }
  if (room - pos < 2) return 0;
  std::memcpy(out + pos, "\r\n", 2);
  return mime::toLength(pos + 2);
}

std::int32_t CMimeHeader::Load(const char* text, std::int32_t length) {
  return LoadFields(text, length, mime::LineMode{});
}

std::int32_t CMimeHeader::LoadFields(const char* text, std::int32_t length, const mime::LineMode& mode) {
  if (!text || length <= 0) return 0;
  std::int64_t pos = 0;
  while (pos < length) {
    if (text[pos] == '\r' || text[pos] == '\0')
      return static_cast<std::int32_t>(std::min<std::int64_t>(pos + 2, length));
    if (mode.bareLf && text[pos] == '\n') return static_cast<std::int32_t>(pos + 1);
    CMimeHeaderField field;
    const std::int32_t used = field.Load(text + pos, static_cast<std::int32_t>(length - pos), mode);
    if (used <= 0) return 0;
    AddField(std::move(field));
    pos += used;
  }
  // The text ended without an empty line: the header is all of it.
  return static_cast<std::int32_t>(pos);
}

void CMimeHeader::SetField(const CMimeHeaderField& field) {
  if (CMimeHeaderField* existing = FindField(field.name)) {
    *existing = field;
    return;
  }
  fields.push_back(field);
}

void CMimeHeader::AddField(CMimeHeaderField field) { fields.push_back(std::move(field)); }

CMimeHeaderField* CMimeHeader::FindField(std::string_view fieldName) {
  for (auto& field : fields) {
    if (mime::equalsNoCase(field.name, fieldName)) return &field;
  }
  return nullptr;
}

const CMimeHeaderField* CMimeHeader::FindField(std::string_view fieldName) const {
  return const_cast<CMimeHeader*>(this)->FindField(fieldName);
}

void CMimeHeader::SetFieldValue(std::string_view fieldName, std::string_view fieldValue,
                                std::string_view charset) {
  SetField(CMimeHeaderField(std::string(fieldName), std::string(fieldValue), std::string(charset)));
}

std::string CMimeHeader::GetFieldParameter(std::string_view fieldName, std::string_view param) const {
  const CMimeHeaderField* field = FindField(fieldName);
  return field ? field->GetParameter(param) : "";
}

const std::string* CMimeHeader::FieldValue(std::string_view fieldName) const {
  const CMimeHeaderField* field = FindField(fieldName);
  return field ? &field->value : nullptr;
}

std::string CMimeHeader::GetMediaType() const {
  const std::string* type = GetContentType();
  if (!type) return "text";
  return type->substr(0, type->find('/'));
}

std::string CMimeHeader::GetSubType() const {
  const CMimeHeaderField* field = FindField("Content-Type");
  if (!field) return "plain";
  const std::string type = field->GetValueWithoutParameters();
  const std::size_t slash = type.find('/');
  if (slash == std::string::npos) return type;
  if (slash == 0) return "";
  return type.substr(slash + 1);
}

bool CMimeHeader::IsMultipart() const {
  const std::string* type = GetContentType();
  return type && startsWithNoCase(*type, "multipart");
}

void CMimeHeader::SetBoundary(const char* boundary) {
  const std::string b = boundary ? std::string(boundary) : mime::makeBoundary();
  CMimeHeaderField* field = FindField("Content-Type");
  if (!field) {
    CMimeHeaderField added("Content-Type", "multipart/mixed");
    added.SetParameter("boundary", b);
    AddField(std::move(added));
    return;
  }
  if (!startsWithNoCase(field->value, "multipart")) field->value = "multipart/mixed";
  field->SetParameter("boundary", b);
}

bool CMimeHeader::SetDate(int year, int month, int day, int hour, int minute, int second) {
  const long long tmYear = static_cast<long long>(year) - 1900;
  const long long tmMonth = static_cast<long long>(month) - 1;
  if (!fitsInt(tmYear) || !fitsInt(tmMonth)) return false;
  std::tm t{};
  t.tm_year = static_cast<int>(tmYear);
  t.tm_mon = static_cast<int>(tmMonth);
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;  // daylight saving as the system has it for that date
  errno = 0;
  const std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1) && errno != 0) return false;
  std::tm local{}, utc{};
  if (!localtime_r(&when, &local) || !gmtime_r(&when, &utc)) return false;
  // The day difference is -1, 0 or +1; across the turn of a month the raw
  // difference is large and stands for the opposite sign.
  long day_diff = local.tm_mday - utc.tm_mday;
  if (day_diff > 1) day_diff = -1;
  if (day_diff < -1) day_diff = 1;
  const long offset = (day_diff * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
  char text[40];
  const int written = std::snprintf(
      text, sizeof text, "%s, %d %s %lld %02d:%02d:%02d %c%02ld%02ld", kWeekdays[local.tm_wday % 7],
      local.tm_mday, kMonths[local.tm_mon % 12], static_cast<long long>(local.tm_year) + 1900, local.tm_hour,
      local.tm_min, local.tm_sec, offset >= 0 ? '+' : '-', std::labs(offset) / 60, std::labs(offset) % 60);
  if (written < 0 || written >= static_cast<int>(sizeof text)) return false;
  SetFieldValue("Date", text);
  return true;
}

bool CMimeHeader::SetDateNow() {
  const std::time_t t = mime::now();
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  if (!fitsInt(year)) return false;
  return SetDate(static_cast<int>(year), local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec);
}
