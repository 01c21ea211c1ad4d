/*
 * Each registered member is a name with a call, or a getter and optional setter; every page access
 * finds it by name, checks its kind, copies the handler and runs it.
 */
#include "platform/fb/JSAPIAuto.h"

namespace FB {

JSAPIAuto::JSAPIAuto(std::string description) : description_(std::move(description)) {}

void JSAPIAuto::addMethod(const std::string& name, Call call) {
  members_.push_back(Member{name, std::move(call), nullptr, nullptr});
}

void JSAPIAuto::addProperty(const std::string& name, Getter get, Setter set) {
  members_.push_back(Member{name, nullptr, std::move(get), std::move(set)});
}

void JSAPIAuto::checkArgumentCount(const VariantList& args, std::size_t min, std::size_t max) {
  // Example: a method taking an int and a trailing optional gives min 1, max 2; zero or three
  // arguments throw before the handler runs.
  if (args.size() < min || args.size() > max) throw script_error("Invalid argument count");
}

const JSAPIAuto::Member* JSAPIAuto::find(const std::string& name) const {
  // Linear scan; with a duplicate name the first registration wins, though getMemberNames lists
  // both.
  for (const Member& m : members_)
    if (m.name == name) return &m;
  return nullptr;
}

std::vector<std::string> JSAPIAuto::getMemberNames() const {
  std::vector<std::string> names;
  names.reserve(members_.size());
  for (const Member& m : members_) names.push_back(m.name);
  return names;
}

bool JSAPIAuto::hasMethod(const std::string& name) const {
  const Member* m = find(name);
  return m && m->call;
}

bool JSAPIAuto::hasProperty(const std::string& name) const {
  const Member* m = find(name);
  // Only a getter makes a property, so a method name answers false.
  return m && m->get;
}

variant JSAPIAuto::invoke(const std::string& name, const VariantList& args) {
  const Member* m = find(name);
  if (!m || !m->call) throw script_error("Method " + name + " does not exist");
  // Copy: the handler may register or drop members of this object.
  const Call call = m->call;
  return call(args);
}

variant JSAPIAuto::getProperty(const std::string& name) {
  const Member* m = find(name);
  if (!m || !m->get) throw script_error("Property " + name + " does not exist");
  const Getter get = m->get;
  return get();
}

void JSAPIAuto::setProperty(const std::string& name, const variant& value) {
  const Member* m = find(name);
  if (!m || !m->get) throw script_error("Property " + name + " does not exist");
  // Without a setter the property is read-only and the write is dropped without error.
  if (!m->set) return;
  const Setter set = m->set;
  set(value);
}

}  // namespace FB
