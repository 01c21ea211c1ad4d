#pragma once
// FB::JSAPI: what the page sees of a scriptable object (its members by page
// name), and FB::JSAPIImpl, which adds the page's event listeners.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fb/variant.h"

namespace FB {

// An error the page receives as an exception of the member it called.
class script_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JSAPI : public std::enable_shared_from_this<JSAPI> {
 public:
  virtual ~JSAPI() = default;

  // Page-visible member names, in registration order.
  virtual std::vector<std::string> getMemberNames() const = 0;
  virtual bool hasMethod(const std::string& name) const = 0;
  virtual bool hasProperty(const std::string& name) const = 0;
  virtual variant invoke(const std::string& name, const VariantList& args) = 0;
  virtual variant getProperty(const std::string& name) = 0;
  virtual void setProperty(const std::string& name, const variant& value) = 0;

  // Called when the page or the plug-in ends the object's useful life.
  virtual void shutdown() {}
  virtual std::string getDescription() const = 0;
};

class JSAPIImpl : public JSAPI {
 public:
  // Listeners are page functions; an event calls each of them later on the
  // main thread with the event's arguments, in the order they were added.
  void addEventListener(const std::string& event, const JSObjectPtr& listener);
  // Removes every registration of the same page function (JSObject::isSameObject).
  void removeEventListener(const std::string& event, const JSObjectPtr& listener);

  // Queues the event to every listener; never calls page code synchronously.
  void fireEvent(const std::string& event, const VariantList& args);

 private:
  std::map<std::string, std::vector<JSObjectPtr>> listeners_;
};

}  // namespace FB
