#pragma once
// A page value kept alive from C++: the engine's collector does not see
// values held in the host's own memory (maps, queued calls), so each one is
// protected while held.

#include <JavaScriptCore/JavaScript.h>

#include <utility>

namespace qvhost {

class Protected {
 public:
  Protected() = default;
  Protected(JSContextRef ctx, JSValueRef value) : ctx_(ctx), value_(value) {
    if (value_) JSValueProtect(ctx_, value_);
  }
  ~Protected() { reset(); }
  Protected(const Protected& other) : Protected(other.ctx_, other.value_) {}
  Protected& operator=(const Protected& other) {
    if (this != &other) *this = Protected(other);
    return *this;
  }
  Protected(Protected&& other) noexcept
      : ctx_(other.ctx_), value_(std::exchange(other.value_, nullptr)) {}
  Protected& operator=(Protected&& other) noexcept {
    if (this != &other) {
      reset();
      ctx_ = other.ctx_;
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }

  JSValueRef get() const { return value_; }
  // The value as an object; null when it is none.
  JSObjectRef object() const {
    return value_ && JSValueIsObject(ctx_, value_) ? JSValueToObject(ctx_, value_, nullptr) : nullptr;
  }
  explicit operator bool() const { return value_ != nullptr; }

  void reset() {
    if (value_) JSValueUnprotect(ctx_, value_);
    value_ = nullptr;
  }

 private:
  JSContextRef ctx_ = nullptr;
  JSValueRef value_ = nullptr;
};

}  // namespace qvhost
