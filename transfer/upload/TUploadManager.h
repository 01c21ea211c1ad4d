#pragma once
// TUploadManager: the page's handle on the uploads.  It keeps the settings
// new items start with and makes the items, numbered from 0 in the order
// they come (file dialog, clipboard, resume, dropped files, module
// results); items are never removed, so an index names the same item for
// the manager's life.  Main thread only; takes no lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSAPIAuto.h"
#include "platform/fb/PluginCore.h"
#include "transfer/upload/TUploadItem.h"

class TUploadManager : public FB::JSAPIAuto {
 public:
  // plugin: the plug-in object whose window owns the file dialog.
  TUploadManager(std::weak_ptr<FB::PluginCore> plugin, FB::BrowserHostPtr host);

  // The one way items come into being: the new item's index.  The path is
  // not tested; a missing file shows when the item is used.
  std::uint64_t addFile(const std::u16string& path);

  void init(std::optional<FB::JSObjectPtr> options);
  FB::VariantList browser(std::optional<FB::JSObjectPtr> options);
  FB::VariantList resume_netfolder(std::optional<FB::JSObjectPtr> options);
  std::uint64_t addEmbbedFile(const std::u16string& path);
  FB::variant item(std::uint64_t index);
  bool openLocal(std::uint64_t index);
  std::uint64_t getCount() const { return items_.size(); }

  // Stops every item, in list order (the root object's shutdown).
  void stopAll();
  std::shared_ptr<TUploadItem> itemAt(std::uint64_t index) const;

  static constexpr std::uint64_t kNoItem = ~std::uint64_t{0};

 private:
  void addItem(const std::u16string& path, FB::VariantList& indices);

  TUploadItem::Settings settings_;
  std::vector<std::shared_ptr<TUploadItem>> items_;
  std::weak_ptr<FB::PluginCore> plugin_;
  FB::BrowserHostPtr host_;
};
