/*
 * A scripted page object for tests. It holds named members in the order they were added, an
 * optional body run when the object itself is called, and a record of every invoke. Lookups take
 * the first member with a given name.
 */
#include "platform/fb/testing/PageObject.h"

#include "platform/fb/JSAPI.h"

namespace FB::testing {

std::shared_ptr<PageObject> PageObject::create(BrowserHostPtr host) {
  return std::make_shared<PageObject>(std::move(host));
}

std::shared_ptr<PageObject> PageObject::function(BrowserHostPtr host, Function fn) {
  auto o = create(std::move(host));
  // A null fn gets a body returning empty, so an object made here is always callable.
  o->self_ = fn ? std::move(fn) : [](const VariantList&) { return variant(); };
  return o;
}

PageObject& PageObject::set(const std::string& name, variant value) {
  for (Member& m : members_)
    if (m.name == name) {
      m.value = std::move(value);
      m.method = nullptr;
      return *this;
    }
  members_.push_back({name, std::move(value), nullptr});
  return *this;
}

PageObject& PageObject::setMethod(const std::string& name, Function fn) {
  // Appends without checking, so a name already set keeps answering with the earlier member.
  members_.push_back({name, variant(), std::move(fn)});
  return *this;
}

const PageObject::Member* PageObject::find(const std::string& name) const {
  for (const Member& m : members_)
    if (m.name == name) return &m;
  return nullptr;
}

std::vector<std::string> PageObject::getMemberNames() const {
  std::vector<std::string> names;
  for (const Member& m : members_) names.push_back(m.name);
  return names;
}

// As in a browser, a method is also a property (one holding a function).
bool PageObject::hasProperty(const std::string& name) const { return find(name) != nullptr; }

bool PageObject::hasMethod(const std::string& name) const {
  const Member* m = find(name);
  return m && m->method;
}

variant PageObject::getProperty(const std::string& name) const {
  const Member* m = find(name);
  return m ? m->value : variant();
}

void PageObject::setProperty(const std::string& name, const variant& value) { set(name, value); }

variant PageObject::invoke(const std::string& method, const VariantList& args) {
  // Recorded before any check, so calls that throw appear in calls() too.
  calls_.push_back({method, args});
  if (method.empty()) {
    if (!self_) throw script_error("object is not a function");
    return self_(args);
  }
  const Member* m = find(method);
  if (!m || !m->method) throw script_error("object has no method " + method);
  // Copied first because fn may call set or setMethod, which can grow members_ and leave m
  // dangling.
  const Function fn = m->method;
  return fn(args);
}

}  // namespace FB::testing
