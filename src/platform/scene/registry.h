/*
 * Builds a table through which text names reach C++ members. Registry::add stores a factory under
 * a name and returns a TypeBuilder, whose chained calls wrap member pointers and methods of C in
 * functions that take a plain Component. To use an entry, find() its TypeInfo, make the component,
 * then fill a FieldValue or OpArg to suit the declared kind. The wrappers cast to C without
 * checking, so they may be called only on a component of that type.
 */
#pragma once
// Component types by name: how to make one, which fields a scene document may set, and which
// operations its controls may call by name.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/scene/component.h"
#include "platform/scene/scene.h"

namespace quillo {

enum class ArgKind { none, integer, number, text };
enum class FieldKind { view, component, templ, integer, number, boolean, text, optional_text };

const char* to_string(ArgKind k);
const char* to_string(FieldKind k);

struct OpArg {
  long long i = 0;
  double f = 0;
  std::string s;
};

// A setter reads just the member that matches FieldInfo::kind, so a value filled in for another
// kind arrives as zero, null or empty. The pointers are borrowed: the field stores the raw pointer
// and does not own the object.
struct FieldValue {
  View* view = nullptr;
  Component* component = nullptr;
  const ViewTemplate* templ = nullptr;
  long long i = 0;
  double f = 0;
  bool b = false;
  std::optional<std::string> s;
};

struct OpInfo {
  ArgKind arg = ArgKind::none;
  std::function<void(Component&, const OpArg&)> call;
};

struct FieldInfo {
  FieldKind kind = FieldKind::integer;
  std::string component_type;                   // for component references
  // Lets a caller test a reference before set, which would store null for a component of the wrong
  // type. A null pointer is not accepted.
  std::function<bool(Component*)> accepts;      // for component references
  std::function<void(Component&, const FieldValue&)> set;
  // Filled by ref() alone and empty for the other kinds, so test it before calling.
  std::function<View*(const Component&)> get_view;  // for view references: the view the field holds
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> make;
  std::map<std::string, FieldInfo> fields;
  std::map<std::string, OpInfo> ops;
};

template <class C>
class TypeBuilder {
 public:
  // Keeps a reference into Registry::types_; a std::map does not move its entries, so the builder
  // stays valid while further types are added.
  explicit TypeBuilder(TypeInfo& t) : t_(t) {}

  TypeBuilder& ref(const std::string& n, View* C::*m) {
    t_.fields[n] = {FieldKind::view, {}, {}, [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = v.view; },
                    [m](const Component& c) { return static_cast<const C&>(c).*m; }};
    return *this;
  }
  template <class T>
  TypeBuilder& component(const std::string& n, T* C::*m, const std::string& type_name) {
    t_.fields[n] = {FieldKind::component, type_name, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; },
                    [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = dynamic_cast<T*>(v.component); }};
    return *this;
  }
  TypeBuilder& templ(const std::string& n, const ViewTemplate* C::*m) {
    t_.fields[n] = {FieldKind::templ, {}, {}, [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = v.templ; }};
    return *this;
  }
  template <class V>
  TypeBuilder& value(const std::string& n, V C::*m) {
    FieldInfo f;
    // bool has to be tested first because it is also an integral type and would otherwise be
    // declared as an integer field.
    if constexpr (std::is_same_v<V, bool>) {
      f.kind = FieldKind::boolean;
      f.set = [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = v.b; };
    } else if constexpr (std::is_integral_v<V>) {
      f.kind = FieldKind::integer;
      f.set = [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = static_cast<V>(v.i); };
    } else if constexpr (std::is_floating_point_v<V>) {
      f.kind = FieldKind::number;
      f.set = [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = static_cast<V>(v.f); };
    } else if constexpr (std::is_same_v<V, std::string>) {
      f.kind = FieldKind::text;
      // Absent text becomes an empty string here, while the optional form below keeps absent and
      // empty apart.
      f.set = [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = v.s.value_or(std::string()); };
    } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
      f.kind = FieldKind::optional_text;
      f.set = [m](Component& c, const FieldValue& v) { static_cast<C&>(c).*m = v.s; };
    } else {
      // The condition depends on V, so it fails only when value() is used with a type that no
      // branch handles.
      static_assert(sizeof(V) == 0, "unsupported field type");
    }
    t_.fields[n] = std::move(f);
    return *this;
  }

  // Operations: no argument, or one int, float or text argument. Operations that return a
  // Step start it as a timed step of the component.
  template <class R>
  TypeBuilder& op(const std::string& n, R (C::*f)()) {
    // The name is the key, so a second op() with the same name replaces the first, whatever its
    // argument.
    t_.ops[n] = {ArgKind::none, [f](Component& c, const OpArg&) { run(c, [&] { return (static_cast<C&>(c).*f)(); }); }};
    return *this;
  }
  template <class R>
  TypeBuilder& op(const std::string& n, R (C::*f)(int)) {
    t_.ops[n] = {ArgKind::integer,
                 [f](Component& c, const OpArg& a) { run(c, [&] { return (static_cast<C&>(c).*f)(static_cast<int>(a.i)); }); }};
    return *this;
  }
  template <class R>
  TypeBuilder& op(const std::string& n, R (C::*f)(float)) {
    t_.ops[n] = {ArgKind::number,
                 [f](Component& c, const OpArg& a) { run(c, [&] { return (static_cast<C&>(c).*f)(static_cast<float>(a.f)); }); }};
    return *this;
  }
  template <class R>
  TypeBuilder& op(const std::string& n, R (C::*f)(std::string)) {
    t_.ops[n] = {ArgKind::text, [f](Component& c, const OpArg& a) { run(c, [&] { return (static_cast<C&>(c).*f)(a.s); }); }};
    return *this;
  }
  // Arguments go by value: an operation started as a timed step keeps them across its waits,
  // and a reference would point at the caller's copy, gone by then.
  template <class R, class A>
    requires std::is_reference_v<A>
  TypeBuilder& op(const std::string& n, R (C::*f)(A)) = delete;

 private:
  template <class Fn>
  static void run(Component& c, Fn&& fn) {
    // Chosen at compile time from the operation's result type: a Step is handed to StartCoroutine,
    // and any other result is dropped.
    if constexpr (std::is_same_v<decltype(fn()), Step>) c.StartCoroutine(fn());
    else fn();
  }
  TypeInfo& t_;
};

class Registry {
 public:
  template <class C>
  TypeBuilder<C> add(const std::string& name) {
    // Adding a name twice reuses its entry: the factory is replaced, but fields and operations
    // from the first call stay unless redefined.
    TypeInfo& t = types_[name];
    t.name = name;
    t.make = [] { return std::make_unique<C>(); };
    return TypeBuilder<C>(t);
  }
  const TypeInfo* find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
  }
  const std::map<std::string, TypeInfo>& types() const { return types_; }

 private:
  std::map<std::string, TypeInfo> types_;
};

}  // namespace quillo
