#pragma once
// The two bases of the page objects that drive the module libraries.
//
// TExtPluginBase links a bridge to the root object's upload-adding
// interface, held weakly so a bridge never keeps the root object alive, and
// turns a produced file into an upload item.  TWinExtPluginBase adds the
// module library: it lies beside the plug-in file, is loaded by absolute
// path by the first export bind, and is freed when the bridge goes.  Only a
// module whose bytes give the digest its build wrote beside it is loaded
// (bridges/ModuleDigest.h); any other file is refused as a missing module
// is.  A load that failed is tried again by the next bind, so a module put
// in place later is found without a new bridge.

#include <memory>
#include <string>

#include "platform/fb/JSAPIAuto.h"
#include "platform/win/Library.h"
#include "transfer/upload/TAddExternUploadItemInterface.h"

class TExtPluginBase : public FB::JSAPIAuto {
 public:
  explicit TExtPluginBase(std::weak_ptr<TAddExternUploadItemInterface> uploader);
  ~TExtPluginBase() override;

  // The page's "upload" result: [index of the new upload item], or empty
  // when the path is empty or the root object is gone.  The file is not
  // looked at.
  FB::VariantList uploadProducedFile(const std::u16string& path);

 private:
  std::weak_ptr<TAddExternUploadItemInterface> uploader_;
};

class TWinExtPluginBase : public TExtPluginBase {
 public:
  // The module path is the plug-in file's folder (up to its last "/")
  // followed by the module's file name.  A plug-in path that is not
  // absolute gives no module path, and every bind fails: the module is
  // never looked for by the library search or in the working folder.
  TWinExtPluginBase(const std::string& pluginPath, const std::string& moduleFileName,
                    std::weak_ptr<TAddExternUploadItemInterface> uploader);
  ~TWinExtPluginBase() override;

  // The export's address, loading the module first when none is held;
  // null when the module cannot be loaded (missing, damaged, not matching
  // its digest) or lacks the export.
  void* bindExport(const std::string& name);

  const std::string& modulePath() const { return modulePath_; }

  // The export as a function of the given type.
  template <class Fn>
  Fn* bindFunction(const std::string& name) {
    return reinterpret_cast<Fn*>(bindExport(name));
  }

 private:
  win::LibraryPtr module_;
  std::string modulePath_;
};
