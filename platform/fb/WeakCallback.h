#pragma once
// Calls that hold their object only weakly: every call queued to the main
// thread and every stream callback of the plug-in goes through here, so a
// call that arrives for an object that has gone is dropped instead of
// reaching freed memory.

#include <memory>
#include <utility>

namespace FB {

// A callable that runs call(object, args...) while the object lives and
// does nothing once it has gone.
template <class T, class F>
auto weakCallback(std::weak_ptr<T> object, F&& call) {
  return [object = std::move(object), call = std::forward<F>(call)](auto&&... args) mutable {
    if (const std::shared_ptr<T> self = object.lock()) call(*self, std::forward<decltype(args)>(args)...);
  };
}

template <class T, class F>
auto weakCallback(const std::shared_ptr<T>& object, F&& call) {
  return weakCallback(std::weak_ptr<T>(object), std::forward<F>(call));
}

}  // namespace FB
