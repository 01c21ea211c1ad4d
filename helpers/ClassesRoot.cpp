#include "helpers/ClassesRoot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win/Registry.h"

namespace {

// An open registry key, closed when it goes out of scope.
class OpenKey {
 public:
  OpenKey(std::u16string_view subKey, win::REGSAM access)
      : opened_(win::RegOpenKeyExW(win::HKEY_CLASSES_ROOT, subKey, 0, access, &key_) ==
                win::ERROR_SUCCESS) {}
  ~OpenKey() {
    if (opened_) win::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool isOpen() const { return opened_; }
  win::HKEY get() const { return key_; }

 private:
  win::HKEY key_{};
  bool opened_;
};

struct RawValue {
  win::DWORD type = win::REG_NONE;
  std::vector<win::BYTE> bytes;
};

// The value's type and bytes, asking for the size first as callers must.
std::optional<RawValue> queryValue(const OpenKey& key, std::u16string_view name) {
  RawValue value;
  win::DWORD size = 0;
  if (win::RegQueryValueExW(key.get(), name, &value.type, nullptr, &size) != win::ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One unit more than the value's size, so that text without its NUL ends.
  value.bytes.assign(size + sizeof(char16_t), 0);
  size = static_cast<win::DWORD>(value.bytes.size());
  if (win::RegQueryValueExW(key.get(), name, &value.type, value.bytes.data(), &size) !=
      win::ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  return value;
}

// The bytes as wide text (an odd last byte is no unit) up to the first NUL.
std::u16string textOf(const std::vector<win::BYTE>& bytes) {
  std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
  if (text.empty()) return text;
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

bool isWellFormed(std::u16string_view text) { return base::tryWideToUtf8(text).has_value(); }

}  // namespace

bool readClassesRootString(std::u16string_view subKey, std::u16string_view name, std::u16string& out) {
  const OpenKey key(subKey, win::KEY_READ);
  if (!key.isOpen()) return false;
  const auto value = queryValue(key, name);
  if (!value || value->type != win::REG_SZ) return false;
  out = textOf(value->bytes);
  return true;
}

std::optional<std::u16string> registeredContentType(std::u16string_view dottedExtension) {
  const OpenKey key(dottedExtension, win::KEY_QUERY_VALUE);
  if (!key.isOpen()) return std::nullopt;
  const auto value = queryValue(key, u"Content Type");
  if (!value) return std::nullopt;
  std::u16string text = textOf(value->bytes);
  if (text.empty() || !isWellFormed(text)) return std::nullopt;
  return text;
}
