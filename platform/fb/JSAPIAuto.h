#pragma once
// FB::JSAPIAuto: a scriptable object whose members are registered by page
// name in its constructor.  Registration order is the order the page sees.
//
// Arguments are converted to the handler's parameter types before it runs;
// a wrong count or a conversion that cannot be made throws script_error and
// the handler is not called.  Trailing std::optional parameters may be left
// out by the page.  Writing a read-only property is silently ignored.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fb/JSAPI.h"

namespace FB {

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// How many of the trailing parameters are optional.
template <class... A>
constexpr std::size_t trailingOptionals() {
  constexpr bool opt[] = {false, is_optional<std::decay_t<A>>::value...};
  std::size_t n = 0;
  for (std::size_t i = sizeof...(A); i > 0 && opt[i]; --i) ++n;
  return n;
}

template <class T>
std::decay_t<T> convertArgument(const VariantList& args, std::size_t i) {
  using D = std::decay_t<T>;
  if (i >= args.size()) return D{};
  try {
    return args[i].convert_cast<D>();
  } catch (const bad_variant_cast& e) {
    throw script_error("Invalid argument " + std::to_string(i + 1) + ": " + e.what());
  }
}

template <class M>
struct MemberClass;
template <class C, class R>
struct MemberClass<R (C::*)()> {
  using type = C;
};
template <class C, class R>
struct MemberClass<R (C::*)() const> {
  using type = C;
};

template <class R>
variant toVariant(R&& r) {
  return variant(std::forward<R>(r));
}

}  // namespace detail

class JSAPIAuto : public JSAPIImpl {
 public:
  explicit JSAPIAuto(std::string description = "<JSAPI-Auto Javascript Object>");

  std::vector<std::string> getMemberNames() const override;
  bool hasMethod(const std::string& name) const override;
  bool hasProperty(const std::string& name) const override;
  variant invoke(const std::string& name, const VariantList& args) override;
  variant getProperty(const std::string& name) override;
  void setProperty(const std::string& name, const variant& value) override;
  std::string getDescription() const override { return description_; }

 protected:
  using Call = std::function<variant(const VariantList&)>;
  using Getter = std::function<variant()>;
  using Setter = std::function<void(const variant&)>;

  template <class C, class R, class... A>
  void registerMethod(const std::string& name, R (C::*method)(A...)) {
    bindMethod<R, A...>(name, static_cast<C*>(this), method);
  }
  template <class C, class R, class... A>
  void registerMethod(const std::string& name, R (C::*method)(A...) const) {
    bindMethod<R, A...>(name, static_cast<C*>(this), method);
  }

  // Read-only property; the getter is a member function with no parameter.
  template <class G>
  void registerProperty(const std::string& name, G getter) {
    auto* self = static_cast<typename detail::MemberClass<G>::type*>(this);
    addProperty(name, [self, getter] { return detail::toVariant((self->*getter)()); }, nullptr);
  }
  // Read-write property; the setter takes one value of any convertible type.
  template <class G, class C, class V>
  void registerProperty(const std::string& name, G getter, void (C::*setter)(V)) {
    C* self = static_cast<C*>(this);
    addProperty(
        name, [self, getter] { return detail::toVariant((self->*getter)()); },
        [self, setter](const variant& value) { (self->*setter)(detail::convertArgument<V>(VariantList{value}, 0)); });
  }

  void addMethod(const std::string& name, Call call);
  void addProperty(const std::string& name, Getter get, Setter set);

 private:
  struct Member {
    std::string name;
    Call call;   // set for methods
    Getter get;  // set for properties
    Setter set;  // empty for read-only properties
  };

  static void checkArgumentCount(const VariantList& args, std::size_t min, std::size_t max);

  template <class R, class... A, class C, class M>
  void bindMethod(const std::string& name, C* self, M method) {
    addMethod(name, [self, method](const VariantList& args) -> variant {
      checkArgumentCount(args, sizeof...(A) - detail::trailingOptionals<A...>(), sizeof...(A));
      return callWith<R, A...>(self, method, args, std::index_sequence_for<A...>{});
    });
  }

  template <class R, class... A, class C, class M, std::size_t... I>
  static variant callWith(C* self, M method, const VariantList& args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      (self->*method)(detail::convertArgument<A>(args, I)...);
      return variant();
    } else {
      return detail::toVariant((self->*method)(detail::convertArgument<A>(args, I)...));
    }
  }

  const Member* find(const std::string& name) const;

  std::string description_;
  std::vector<Member> members_;
};

}  // namespace FB
