#include "helpers/ContentType.h"

#include <algorithm>
#include <map>

#include "helpers/ClassesRoot.h"
#include "helpers/ContentSniffer.h"
#include "helpers/ContentTypeRows.h"

namespace {

using ExtensionMap = std::map<std::u16string, std::u16string, std::less<>>;

// Adds every blank-separated extension of a list; a later row replaces an
// earlier one for the same extension.
void addExtensions(ExtensionMap& map, std::u16string_view type, std::u16string_view list) {
  while (!list.empty()) {
    const std::size_t blank = std::min(list.find(u' '), list.size());
    if (blank > 0) map.insert_or_assign(std::u16string(list.substr(0, blank)), std::u16string(type));
    list.remove_prefix(std::min(blank + 1, list.size()));
  }
}

ExtensionMap makeExtensionMap() {
  ExtensionMap map;
  for (const ContentTypeRow* row = kContentTypeRows; row->type != nullptr; ++row) {
    std::u16string_view type = row->type;
    std::u16string_view list = row->extensions != nullptr ? row->extensions : u"";
    if (row->extensions == nullptr) {
      // A few rows carry their extensions inside the type text.
      const std::size_t blank = type.find(u' ');
      if (blank == std::u16string_view::npos) continue;
      list = type.substr(blank + 1);
      type = type.substr(0, blank);
    }
    addExtensions(map, type, list);
  }
  return map;
}

// Built once, by whichever thread asks first; static initialisation makes
// concurrent first calls wait instead of reading a half-filled map.
const ExtensionMap& extensionMap() {
  static const ExtensionMap map = makeExtensionMap();
  return map;
}

}  // namespace

std::u16string contentTypeFromTable(std::u16string_view extension) {
  const ExtensionMap& map = extensionMap();
  const auto found = map.find(extension);
  return found != map.end() ? found->second : std::u16string();
}

std::optional<std::u16string_view> fileExtension(std::u16string_view path) {
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return std::nullopt;
  return path.substr(dot + 1);
}

std::u16string contentTypeOfData(std::optional<std::u16string_view> extension, std::span<const unsigned char> head) {
  if (extension) {
    const std::u16string dotted = u"." + std::u16string(*extension);
    if (auto registered = registeredContentType(dotted)) return *registered;
    if (auto fromTable = contentTypeFromTable(*extension); !fromTable.empty()) return fromTable;
  }
  return sniffContentType(head);
}
