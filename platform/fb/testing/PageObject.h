#pragma once
// A page object made by a test: an option object with properties, a data
// object with methods, or a function.  Every call made on it is recorded.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fb/BrowserHost.h"
#include "platform/fb/JSObject.h"

namespace FB::testing {

class PageObject : public JSObject {
 public:
  using Function = std::function<variant(const VariantList&)>;

  static std::shared_ptr<PageObject> create(BrowserHostPtr host);
  // A page function; calling it runs fn.
  static std::shared_ptr<PageObject> function(BrowserHostPtr host, Function fn = nullptr);

  // Builders; the order of set calls is the member order.
  PageObject& set(const std::string& name, variant value);
  PageObject& setMethod(const std::string& name, Function fn);

  std::vector<std::string> getMemberNames() const override;
  bool hasProperty(const std::string& name) const override;
  bool hasMethod(const std::string& name) const override;
  variant getProperty(const std::string& name) const override;
  void setProperty(const std::string& name, const variant& value) override;
  variant invoke(const std::string& method, const VariantList& args) override;

  struct Call {
    std::string method;  // "" when the object itself was called
    VariantList args;
  };
  const std::vector<Call>& calls() const { return calls_; }

  explicit PageObject(BrowserHostPtr host) : JSObject(std::move(host)) {}

 private:
  struct Member {
    std::string name;
    variant value;
    Function method;
  };
  const Member* find(const std::string& name) const;

  std::vector<Member> members_;
  Function self_;
  std::vector<Call> calls_;
};

}  // namespace FB::testing
