#pragma once
// What the two recorder bridges share: binding the recorder module's
// exports, the one recorder each bridge makes, and the page members that
// both modules answer alike (state, last-error text, result file, start,
// stop, close, upload).  TSoundRecorder and TVideoRecorder add their own
// exports and register the page members in their own order.
//
// Every member binds first: while the module, an export or the recorder
// cannot be had, a member gives its empty result (0, "", false, []) without
// calling the module, and the next call tries again.  Destroying the bridge
// destroys the recorder (which deletes its result files) while the module
// is still loaded.
//
// "errorInfo" is the module's last-error text, except after an "init" the
// bridge refused itself (a required option missing): that gives a text of
// the bridge's own in the modules' form ("TSoundRecorder::init Missing
// Option wavidx"), which stays the last error until the module reports a
// failure of its own.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bridges/TExtPluginBase.h"
#include "platform/fb/JSObject.h"

class TRecorderBridge : public TWinExtPluginBase {
 public:
  using Handle = void*;

  TRecorderBridge(const std::string& pluginPath, const std::string& moduleFileName,
                  std::weak_ptr<TAddExternUploadItemInterface> uploader);
  ~TRecorderBridge() override;

  // True once every export is bound and the recorder exists.
  bool bindRecorder();

  // Page members both bridges have.
  std::int32_t getState();
  // The module's ASCII text widened unit by unit.
  std::u16string getErrorInfo();
  // The result file's path in the result state, else "".
  std::u16string getFilename();
  bool start();
  bool stop();
  bool closeAll();
  FB::VariantList upload();

 protected:
  using DescriptionFn = bool(Handle, int index, char16_t* buffer, std::size_t length);

  // Binds the bridge's own exports; all or nothing with the shared ones.
  virtual bool bindOwnExports() = 0;

  template <class Fn>
  bool bind(Fn*& slot, const char* name) {
    slot = bindFunction<Fn>(name);
    return slot != nullptr;
  }

  // A device's name through the module's description export, or "".  The
  // export is read after binding, so it is taken by reference.
  std::u16string description(DescriptionFn* const& fn, std::int32_t index);

  // An "init" key read as an integer.  A required key starts at -1, which
  // also counts as missing when the page gives it.
  struct InitKey {
    std::int32_t value;
    bool required = false;
  };
  using InitKeys = std::map<std::string, InitKey>;
  // Reads the keys the object lists.  False without an object, for an
  // object with no properties, or when a required key is missing: then the
  // bridge's own error names the first missing key ("<bridge>::init
  // Missing Option <key>").
  bool readInit(const std::optional<FB::JSObjectPtr>& options, InitKeys& keys, const char* bridge);

  // A module's answer to a call: a failure has set the module's own
  // last-error text, which "errorInfo" gives from then on.
  bool moduleAnswer(bool succeeded);

  Handle handle_ = nullptr;

 private:
  Handle (*createRecorder_)() = nullptr;
  void (*destroyRecorder_)(Handle) = nullptr;
  int (*getRecorderState_)(Handle) = nullptr;
  bool (*recorderStart_)(Handle) = nullptr;
  bool (*recorderStop_)(Handle) = nullptr;
  bool (*recorderCloseAll_)(Handle) = nullptr;
  bool (*recorderGetLastErrorMsg_)(Handle, char* buffer, int length) = nullptr;
  bool (*recorderGetResult_)(Handle, char16_t* buffer, int length) = nullptr;
  // The bridge's own last error, "" while the module's is the last.
  std::u16string ownError_;
};
