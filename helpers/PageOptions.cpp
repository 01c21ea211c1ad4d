/*
 * Walks the keys a page's option object lists and passes each known key's value to its reader; a
 * failed conversion becomes a script error naming that key.
 */
#include "helpers/PageOptions.h"

#include "platform/fb/JSAPI.h"

namespace pageoptions {

void readOptions(const FB::JSObjectPtr& options, const KeyReaders& readers) {
  if (!options) return;
  for (const std::string& key : options->getMemberNames()) {
    const auto reader = readers.find(key);
    if (reader == readers.end()) continue;
    try {
      reader->second(options->getProperty(key));
    } catch (const FB::bad_variant_cast& e) {
      throw FB::script_error("Invalid option " + key + ": " + e.what());
    }
  }
}

std::function<void(const FB::variant&)> intoObject(FB::JSObjectPtr& target) {
  // The reader keeps a reference, so target must outlive it.
  return [&target](const FB::variant& value) {
    target = value.convert_cast<std::optional<FB::JSObjectPtr>>().value_or(nullptr);
  };
}

}  // namespace pageoptions
