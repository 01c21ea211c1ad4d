#pragma once
// FB::JSObject: a page object the plug-in holds (a callback function, an
// option object or a data object).  Calls on it run page code, so they are
// made on the main thread; invokeAsync may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fb/variant.h"

namespace FB {

class BrowserHost;

class JSObject : public std::enable_shared_from_this<JSObject> {
 public:
  explicit JSObject(std::shared_ptr<BrowserHost> host);
  virtual ~JSObject() = default;

  // Member names in the page's own order.
  virtual std::vector<std::string> getMemberNames() const = 0;
  // True for every member, methods included, as page script sees them.
  virtual bool hasProperty(const std::string& name) const = 0;
  virtual bool hasMethod(const std::string& name) const = 0;
  // A missing property reads as the empty variant.
  virtual variant getProperty(const std::string& name) const = 0;
  virtual void setProperty(const std::string& name, const variant& value) = 0;
  // A page array's elements, read in order by index (never by a name made
  // of the index): getElement one at a time, readBytes the first `count`
  // as byte values appended to out, each checked as variant::toByte checks
  // it.  A binding that reaches elements by index overrides them.
  virtual variant getElement(std::uint32_t index) const;
  virtual void readBytes(std::uint32_t count, ByteList& out) const;
  // Calls a method of the object; an empty name calls the object itself
  // (a function).  A page exception arrives as FB::script_error.
  virtual variant invoke(const std::string& method, const VariantList& args) = 0;

  // Queues invoke on the main thread and returns at once.  The queued call
  // holds only a weak reference: it is dropped when the object has gone.
  void invokeAsync(const std::string& method, const VariantList& args);

  // True when both stand for one page object.  A binding may hand the same
  // page object over in a new wrapper each time it crosses (a listener
  // given to addEventListener and later to removeEventListener), so the
  // wrappers' addresses do not tell.
  virtual bool isSameObject(const JSObject& other) const { return this == &other; }

  const std::shared_ptr<BrowserHost>& getHost() const { return host_; }

 private:
  std::shared_ptr<BrowserHost> host_;
};

}  // namespace FB
