#pragma once
// FB::JSObject over a page object reached through NPAPI (a callback
// function, an option object, a data object or an array).  Holds one
// reference on the page object, given back on the main thread.

#include <memory>

#include "platform/fb/JSObject.h"
#include "platform/fb/npapi/NpapiTypes.h"

namespace FB::Npapi {

class NpapiBrowserHost;

class NpapiPageObject : public JSObject {
 public:
  // Retains `object`; host is never null.
  NpapiPageObject(const std::shared_ptr<NpapiBrowserHost>& host, npapi::Object* object);
  ~NpapiPageObject() override;
  NpapiPageObject(const NpapiPageObject&) = delete;
  NpapiPageObject& operator=(const NpapiPageObject&) = delete;

  // Null once the instance has gone.
  npapi::Object* object() const;

  std::vector<std::string> getMemberNames() const override;
  bool hasProperty(const std::string& name) const override;
  bool hasMethod(const std::string& name) const override;
  variant getProperty(const std::string& name) const override;
  // Elements by integer identifier, as NPAPI names them; bytes the page
  // holds as whole numbers go straight into the list.
  variant getElement(std::uint32_t index) const override;
  void readBytes(std::uint32_t count, ByteList& out) const override;
  void setProperty(const std::string& name, const variant& value) override;
  variant invoke(const std::string& method, const VariantList& args) override;
  // The same browser object behind both.
  bool isSameObject(const JSObject& other) const override;

 private:
  // The instance, or a script error when the page has gone.
  npapi::NPP liveInstance() const;
  std::shared_ptr<NpapiBrowserHost> npapiHost() const;

  npapi::Object* object_;
};

}  // namespace FB::Npapi
