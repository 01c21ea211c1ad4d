#pragma once

// An ordered list of (name, factory) pairs with names compared without ASCII
// letter case: the shape both coder registries share.  Internal to the
// library.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/mime/CMimeCodeBase.h"

namespace mime::detail {

template <typename Factory>
class NamedRegistry {
 public:
  // Removes every entry of `name`, then appends (name, factory) unless the
  // factory is null.
  void Register(std::string_view name, Factory factory) {
    std::erase_if(entries_, [&](const auto& e) { return equalsNoCase(e.first, name); });
    if (factory) entries_.emplace_back(std::string(name), factory);
  }
  // The factory of the first entry of `name`, or null.
  Factory Find(std::string_view name) const {
    for (const auto& [entryName, factory] : entries_) {
      if (equalsNoCase(entryName, name)) return factory;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, Factory>> entries_;
};

}  // namespace mime::detail
