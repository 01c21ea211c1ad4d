/*
 * Keeps three in-memory key trees and a table of numbered handles in one State behind a single
 * mutex. Each Reg* function locks, turns its HKEY into a Key through resolve and usable, and walks
 * backslash paths by folded names. Removed keys are marked deleted and emptied, so handles still
 * holding them get ERROR_KEY_DELETED. The Registry helpers call the Reg* functions through
 * OpenKey, which locks again, so they run without the mutex; dump instead locks and reads the
 * trees directly, and load parses dump's line format back into keys and values.
 */
#include "platform/win/Registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"

namespace win {
namespace {

// name is the spelling last written; the map holding it is keyed by the folded name.
struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Maps are keyed by the folded name; each entry keeps the name as created.
struct Key {
  std::u16string name;
  // Weak, so each tree owns only downward; a root's parent is empty.
  std::weak_ptr<Key> parent;
  // Set by markDeleted; usable refuses any handle whose key has it.
  bool deleted = false;
  std::map<std::u16string, std::shared_ptr<Key>> subkeys;
  std::map<std::u16string, Value> values;
};

struct Handle {
  std::shared_ptr<Key> key;
  // The mask the handle was opened with, checked by usable against each operation's needs.
  REGSAM sam = 0;
};

// Entry i goes with State::roots[i]; the texts are the root names dump writes and load reads.
constexpr std::array<std::pair<HKEY, const char*>, 3> kRoots{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
}};

struct State {
  std::mutex mutex;
  std::array<std::shared_ptr<Key>, kRoots.size()> roots;
  std::unordered_map<std::uintptr_t, Handle> handles;
  // Grows by one per open and is never reset by resetRoots, so a handle closed or cleared earlier
  // resolves to nothing instead of a newer key.
  std::uintptr_t nextHandle = 0x1000;

  State() { resetRoots(); }
  // Old trees are marked deleted and emptied before new roots replace them, and every handle is
  // dropped, so earlier handles give ERROR_INVALID_HANDLE.
  void resetRoots() {
    for (auto& root : roots) {
      if (root) markDeleted(*root);
      root = std::make_shared<Key>();
    }
    handles.clear();
  }
  // Depth-first: marks each key, then empties its maps, so the recursion goes as deep as the tree.
  static void markDeleted(Key& key) {
    key.deleted = true;
    for (auto& [folded, sub] : key.subkeys) markDeleted(*sub);
    key.subkeys.clear();
    key.values.clear();
  }
};

State& state() {
  static State s;
  return s;
}

// Upper-cases letters for comparison and leaves everything else alone, e.g. 'q' 0x71 becomes 0x51
// and 0xE9 becomes 0xC9.
char16_t foldChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - (u'a' - u'A');
  // Latin-1 lower-case letters, except the division sign and y-diaeresis.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

// Every map insert and lookup uses this form, so "Software" and "SOFTWARE" reach the same entry.
std::u16string fold(std::u16string_view name) {
  std::u16string out(name);
  std::transform(out.begin(), out.end(), out.begin(), foldChar);
  return out;
}

// An empty path gives no parts, meaning the starting key itself. "A\B" gives {"A","B"}, while
// "\A", "A\\B" and "A\" each meet an empty part and give nullopt.
std::optional<std::vector<std::u16string_view>> splitPath(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  if (path.empty()) return parts;
  while (true) {
    const auto cut = path.find(u'\\');
    const auto part = path.substr(0, cut);
    if (part.empty()) return std::nullopt;
    parts.push_back(part);
    if (cut == std::u16string_view::npos) return parts;
    path.remove_prefix(cut + 1);
  }
}

// Caller holds the state's mutex.
std::optional<Handle> resolve(State& s, HKEY key) {
  // Root constants are matched before the table and always carry full access.
  for (std::size_t i = 0; i < kRoots.size(); ++i) {
    if (kRoots[i].first == key) return Handle{s.roots[i], KEY_ALL_ACCESS};
  }
  const auto found = s.handles.find(static_cast<std::uintptr_t>(key));
  if (found == s.handles.end()) return std::nullopt;
  return found->second;
}

HKEY addHandle(State& s, std::shared_ptr<Key> key, REGSAM sam) {
  const auto id = s.nextHandle++;
  s.handles.emplace(id, Handle{std::move(key), sam});
  return HKEY{id};
}

std::shared_ptr<Key> findChild(const Key& key, std::u16string_view name) {
  const auto found = key.subkeys.find(fold(name));
  return found == key.subkeys.end() ? nullptr : found->second;
}

// Looks up `path` below `start`, creating missing keys when `create` is set.
// Gives the key and whether anything was created.
LONG walk(const std::shared_ptr<Key>& start, std::u16string_view path, bool create,
          std::shared_ptr<Key>* out, bool* created) {
  // A path that fails to split is refused before anything is created.
  const auto parts = splitPath(path);
  if (!parts) return ERROR_BAD_PATHNAME;
  auto key = start;
  for (const auto part : *parts) {
    auto child = findChild(*key, part);
    if (!child) {
      // Without create, keys already passed stay as they are and nothing is made.
      if (!create) return ERROR_FILE_NOT_FOUND;
      child = std::make_shared<Key>();
      child->name = std::u16string(part);
      child->parent = key;
      key->subkeys.emplace(fold(part), child);
      // Only ever set to true; the caller starts it at false.
      if (created) *created = true;
    }
    key = std::move(child);
  }
  *out = std::move(key);
  return ERROR_SUCCESS;
}

// Resolves a handle for an operation that needs `access`.
LONG usable(State& s, HKEY key, REGSAM access, std::shared_ptr<Key>* out) {
  // An access of 0 checks only that the handle exists and its key is live. Example: a handle
  // opened with KEY_READ 0x20019 asked for KEY_SET_VALUE 0x2 gives 0x20019 & 0x2 = 0, so
  // ERROR_ACCESS_DENIED.
  const auto handle = resolve(s, key);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (handle->key->deleted) return ERROR_KEY_DELETED;
  if ((handle->sam & access) != access) return ERROR_ACCESS_DENIED;
  *out = handle->key;
  return ERROR_SUCCESS;
}

// The existing key `subKey` below the handle `key`.
LONG lookup(State& s, HKEY key, std::u16string_view subKey, std::shared_ptr<Key>* out) {
  std::shared_ptr<Key> base;
  if (const auto rc = usable(s, key, 0, &base); rc != ERROR_SUCCESS) return rc;
  return walk(base, subKey, false, out, nullptr);
}

// The whole subtree is marked first, then the key leaves its parent's map under its folded name;
// open handles to it still hold it but see it deleted.
void detach(Key& key) {
  State::markDeleted(key);
  if (const auto parent = key.parent.lock()) parent->subkeys.erase(fold(key.name));
}

// Closes its key on every road out of the seeding helpers.
class OpenKey {
 public:
  // Goes through the locking Reg* functions, so it must never be built while the state mutex is
  // held.
  OpenKey(HKEY root, std::u16string_view path, bool create) {
    result_ = create ? RegCreateKeyExW(root, path, KEY_ALL_ACCESS, &key_)
                     : RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key_);
  }
  ~OpenKey() {
    if (result_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  bool ok() const { return result_ == ERROR_SUCCESS; }
  HKEY get() const { return key_; }

 private:
  HKEY key_{};
  // Starts as a failure so the destructor closes only a key that actually opened.
  LONG result_ = ERROR_INVALID_HANDLE;
};

std::optional<std::vector<BYTE>> readValue(HKEY root, std::u16string_view path,
                                           std::u16string_view name, DWORD* type) {
  const OpenKey key(root, path, false);
  if (!key.ok()) return std::nullopt;
  DWORD size = 0;
  // The first query passes no buffer and learns only the size; the second fills a buffer of that
  // size.
  if (RegQueryValueExW(key.get(), name, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> data(size);
  if (RegQueryValueExW(key.get(), name, type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);
  return data;
}

std::u16string textOf(const std::vector<BYTE>& data) {
  // An odd trailing byte is dropped, and the text stops at the first NUL: six bytes
  // 'A',0,'B',0,0,0 give "AB".
  std::u16string text(data.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
  const auto nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

std::string describe(const Value& value) {
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return (value.type == REG_SZ ? "REG_SZ \"" : "REG_EXPAND_SZ \"") +
             base::wideToUtf8(textOf(value.data)) + "\"";
    case REG_DWORD: {
      DWORD number = 0;
      // A REG_DWORD whose data is not exactly four bytes falls through to the raw byte form.
      if (value.data.size() != sizeof number) break;
      std::memcpy(&number, value.data.data(), sizeof number);
      return "REG_DWORD " + std::to_string(number);
    }
    default:
      break;
  }
  // Raw form, e.g. type 3 with bytes 0x0A 0xFF gives "type 3 bytes 0a ff".
  std::string hex = "type " + std::to_string(value.type) + " bytes";
  for (const BYTE b : value.data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Pre-order: the key's line, then its values, then its subkeys, each in folded-name order; the
// default value is written as "@".
void dumpKey(const Key& key, const std::string& path, std::vector<std::string>* lines) {
  lines->push_back(path);
  for (const auto& [folded, value] : key.values) {
    lines->push_back(path + " : " + (value.name.empty() ? "@" : base::wideToUtf8(value.name)) + " = " +
                     describe(value));
  }
  for (const auto& [folded, sub] : key.subkeys) {
    dumpKey(*sub, path + "\\" + base::wideToUtf8(sub->name), lines);
  }
}

HKEY rootNamed(std::string_view name) {
  for (const auto& [key, text] : kRoots) {
    if (name == text) return key;
  }
  // No root constant is zero, so HKEY{} stands for an unknown name.
  return HKEY{};
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<std::vector<BYTE>> parseHex(std::string_view text) {
  std::vector<BYTE> bytes;
  // Takes two hex digits at a time, each pair followed by a space or the end. "0a ff" gives
  // {0x0A,0xFF}; "0aff" fails because the third character is not a space; an empty text gives no
  // bytes.
  for (text = trim(text); !text.empty(); text = trim(text.substr(2))) {
    if (text.size() < 2 || base::hexValue(text[0]) < 0 || base::hexValue(text[1]) < 0) return std::nullopt;
    if (text.size() > 2 && text[2] != ' ') return std::nullopt;
    bytes.push_back(static_cast<BYTE>(base::hexValue(text[0]) * 16 + base::hexValue(text[1])));
  }
  return bytes;
}

std::optional<DWORD> parseNumber(std::string_view text) {
  text = trim(text);
  // At most ten digits keeps the 64-bit sum far from overflow; the range check then lets
  // 4294967295 through and refuses 4294967296.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<DWORD>(number);
}

// The type and bytes of a value written as dump() writes it.
std::optional<std::pair<DWORD, std::vector<BYTE>>> parseValue(std::string_view text) {
  auto bytesOf = [](const std::u16string& wide) {
    const auto* first = reinterpret_cast<const BYTE*>(wide.c_str());
    // The terminating NUL is counted, as setString stores it: "ab" becomes six bytes.
    return std::vector<BYTE>(first, first + (wide.size() + 1) * sizeof(char16_t));
  };
  for (const auto& [type, label] : {std::pair{REG_SZ, std::string_view("REG_SZ \"")},
                                    std::pair{REG_EXPAND_SZ, std::string_view("REG_EXPAND_SZ \"")}}) {
    if (!text.starts_with(label)) continue;
    if (text.size() <= label.size() || text.back() != '"') return std::nullopt;
    // Everything between the label and the final quote is kept as written, inner quotes included;
    // "REG_SZ """ gives an empty string stored as two bytes.
    return std::pair{type, bytesOf(base::utf8ToWide(text.substr(label.size(), text.size() - label.size() - 1)))};
  }
  if (text.starts_with("REG_DWORD ")) {
    const auto number = parseNumber(text.substr(10));
    if (!number) return std::nullopt;
    const auto* first = reinterpret_cast<const BYTE*>(&*number);
    // Stored in host byte order, the same as setDword writes.
    return std::pair{REG_DWORD, std::vector<BYTE>(first, first + sizeof(DWORD))};
  }
  if (!text.starts_with("type ")) return std::nullopt;
  const auto bytesAt = text.find(" bytes");
  if (bytesAt == std::string_view::npos) return std::nullopt;
  // The type number is whatever lies between "type " and " bytes", trimmed.
  const auto type = parseNumber(text.substr(5, bytesAt - 5));
  const auto bytes = parseHex(text.substr(bytesAt + 6));
  if (!type || !bytes) return std::nullopt;
  return std::pair{*type, *bytes};
}

// One line of load(): "" when it was applied, else why not.
std::string loadLine(std::string_view line) {
  const auto nameAt = line.find(" : ");
  // With no " : " the whole line is a key path.
  const std::string_view path = line.substr(0, nameAt);
  const auto slash = path.find('\\');
  const HKEY root = rootNamed(path.substr(0, slash));
  if (root == HKEY{}) return "unknown root";
  const std::u16string subKey =
      slash == std::string_view::npos ? std::u16string() : base::utf8ToWide(path.substr(slash + 1));
  // The key is created for both key lines and value lines, so a value line alone is enough to make
  // its path.
  const OpenKey key(root, subKey, true);
  if (!key.ok()) return "bad key path";
  if (nameAt == std::string_view::npos) return {};
  const std::string_view rest = line.substr(nameAt + 3);
  const auto equals = rest.find(" = ");
  const auto value = equals == std::string_view::npos ? std::nullopt : parseValue(rest.substr(equals + 3));
  if (!value) return "bad value";
  const std::string_view name = rest.substr(0, equals);
  // "@" names the default value, matching dumpKey.
  const std::u16string wideName = name == "@" ? std::u16string() : base::utf8ToWide(name);
  RegSetValueExW(key.get(), wideName, value->first, value->second.data(), static_cast<DWORD>(value->second.size()));
  return {};
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, std::u16string_view subKey, DWORD /*options*/, REGSAM sam, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> found;
  if (const auto rc = lookup(s, key, subKey, &found); rc != ERROR_SUCCESS) return rc;
  *result = addHandle(s, std::move(found), sam);
  return ERROR_SUCCESS;
}

// A subkey that does not yet exist needs KEY_CREATE_SUB_KEY on `key`, but an existing one can be
// opened through a handle without it; the probe tells the two cases apart before anything is made.
LONG RegCreateKeyExW(HKEY key, std::u16string_view subKey, REGSAM sam, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> base;
  if (const auto rc = usable(s, key, 0, &base); rc != ERROR_SUCCESS) return rc;
  std::shared_ptr<Key> probe;
  const bool exists = walk(base, subKey, false, &probe, nullptr) == ERROR_SUCCESS;
  if (!exists) {
    std::shared_ptr<Key> unused;
    if (const auto rc = usable(s, key, KEY_CREATE_SUB_KEY, &unused); rc != ERROR_SUCCESS) return rc;
  }
  std::shared_ptr<Key> found;
  bool created = false;
  if (const auto rc = walk(base, subKey, true, &found, &created); rc != ERROR_SUCCESS) return rc;
  *result = addHandle(s, std::move(found), sam);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  for (const auto& root : kRoots) {
    // Roots have no table entry, so closing one succeeds without any change.
    if (root.first == key) return ERROR_SUCCESS;
  }
  return s.handles.erase(static_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> found;
  if (const auto rc = usable(s, key, KEY_QUERY_VALUE, &found); rc != ERROR_SUCCESS) return rc;
  const auto value = found->values.find(fold(name));
  if (value == found->values.end()) return ERROR_FILE_NOT_FOUND;
  const auto& bytes = value->second.data;
  if (type) *type = value->second.type;
  // With a null size only the type is reported.
  if (!size) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(bytes.size());
  // Example: a 6-byte value asked for with *size 4 gets *size 6 and ERROR_MORE_DATA, and nothing
  // is copied.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::copy(bytes.begin(), bytes.end(), data);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> found;
  if (const auto rc = usable(s, key, KEY_SET_VALUE, &found); rc != ERROR_SUCCESS) return rc;
  // operator[] adds or overwrites; the stored name takes the latest spelling, so setting "Foo"
  // then "FOO" leaves one value named "FOO".
  auto& value = found->values[fold(name)];
  value.name = std::u16string(name);
  value.type = type;
  value.data.assign(data, data + size);
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, std::u16string_view name) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> found;
  if (const auto rc = usable(s, key, KEY_SET_VALUE, &found); rc != ERROR_SUCCESS) return rc;
  return found->values.erase(fold(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyW(HKEY key, std::u16string_view subKey) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> victim;
  if (const auto rc = lookup(s, key, subKey, &victim); rc != ERROR_SUCCESS) return rc;
  if (victim->parent.expired()) return ERROR_ACCESS_DENIED;  // a root
  if (!victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
  detach(*victim);
  return ERROR_SUCCESS;
}

LONG RegDeleteTreeW(HKEY key, std::u16string_view subKey) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> victim;
  if (const auto rc = lookup(s, key, subKey, &victim); rc != ERROR_SUCCESS) return rc;
  // An empty subKey makes lookup return the handle's own key, which may be a root; it is emptied
  // but stays in place.
  if (subKey.empty()) {
    for (auto& [folded, sub] : victim->subkeys) State::markDeleted(*sub);
    victim->subkeys.clear();
    victim->values.clear();
    return ERROR_SUCCESS;
  }
  // A non-empty path never resolves to a root, so detach always finds a parent here.
  detach(*victim);
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> found;
  if (const auto rc = usable(s, key, KEY_ENUMERATE_SUB_KEYS, &found); rc != ERROR_SUCCESS) return rc;
  if (index >= found->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  *name = std::next(found->subkeys.begin(), index)->second->name;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::shared_ptr<Key> found;
  if (const auto rc = usable(s, key, KEY_QUERY_VALUE, &found); rc != ERROR_SUCCESS) return rc;
  if (subKeys) *subKeys = static_cast<DWORD>(found->subkeys.size());
  if (values) *values = static_cast<DWORD>(found->values.size());
  return ERROR_SUCCESS;
}

void Registry::clear() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.resetRoots();
}

bool Registry::setString(HKEY root, std::u16string_view path, std::u16string_view name,
                         std::u16string_view value) {
  const OpenKey key(root, path, true);
  if (!key.ok()) return false;
  // Example: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  std::u16string text(value);  // stored with its terminator, as installers write it
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  return RegSetValueExW(key.get(), name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
         ERROR_SUCCESS;
}

bool Registry::setDword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value) {
  const OpenKey key(root, path, true);
  if (!key.ok()) return false;
  return RegSetValueExW(key.get(), name, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool Registry::keyExists(HKEY root, std::u16string_view path) {
  // The temporary closes its handle at the end of the statement.
  return OpenKey(root, path, false).ok();
}

std::optional<std::u16string> Registry::getString(HKEY root, std::u16string_view path,
                                                  std::u16string_view name) {
  DWORD type = REG_NONE;
  const auto data = readValue(root, path, name, &type);
  // A value of another type reads as absent.
  if (!data || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return textOf(*data);
}

std::optional<DWORD> Registry::getDword(HKEY root, std::u16string_view path, std::u16string_view name) {
  DWORD type = REG_NONE;
  const auto data = readValue(root, path, name, &type);
  if (!data || type != REG_DWORD || data->size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  std::memcpy(&number, data->data(), sizeof number);
  return number;
}

bool Registry::deleteTree(HKEY root, std::u16string_view path) {
  return RegDeleteTreeW(root, path) == ERROR_SUCCESS;
}

std::vector<std::string> Registry::dump() {
  auto& s = state();
  // Reads the trees directly under the lock, because the Reg* functions would try to lock again.
  const std::lock_guard lock(s.mutex);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kRoots.size(); ++i) dumpKey(*s.roots[i], kRoots[i].second, &lines);
  return lines;
}

bool Registry::load(std::string_view lines, std::string* error) {
  std::size_t number = 0;
  while (!lines.empty()) {
    // Counts every line, blank and ";" ones too, so the number in `error` matches the file.
    ++number;
    const auto end = lines.find('\n');
    const std::string_view line = trim(lines.substr(0, end));
    // A last line without '\n' takes the rest of the input.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    std::string problem;
    try {
      problem = loadLine(line);
    } catch (const base::utf_error&) {
      problem = "not UTF-8";
    }
    if (problem.empty()) continue;
    if (error) *error = "line " + std::to_string(number) + ": " + problem;
    // Lines before the bad one stay applied.
    return false;
  }
  return true;
}

std::size_t Registry::openHandleCount() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // Roots never enter the table, so they are not counted.
  return s.handles.size();
}

}  // namespace win
