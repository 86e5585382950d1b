// The generic walk behind the syntax-tree dumps (tp_dump.hpp), shared by
// the files that instantiate it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/tp_dump.hpp"

namespace Tp_dump {

namespace detail {

// Stands in for a field of whatever type when counting fields. The conversion needs no body
// because it is used only inside a requires expression, which is not evaluated.
struct any_t {
  template <class T>
  operator T() const;
};

// True when T accepts sizeof...(I) initializers in braces. The comma expression drops each index
// and leaves one placeholder per index.
template <class T, size_t... I>
constexpr bool brace_n(std::index_sequence<I...>) {
  return requires { T{(void(I), any_t{})...}; };
}

// Tries one more initializer at a time until T refuses. A struct of three fields accepts 1, 2 and
// 3 but not 4, which gives 3. The search stops at 21, a count that aggregate() rejects.
template <class T, size_t N = 0>
constexpr size_t field_count() {
  if constexpr (N > 20) {
    return N;
  } else if constexpr (brace_n<T>(std::make_index_sequence<N + 1>{})) {
    return field_count<T, N + 1>();
  } else {
    return N;
  }
}

// Cuts the name out of the compiler's function signature, where it follows "T = " and ends at ';'
// or ']'. Template arguments are removed before the last "::" is sought, as they may hold one
// themselves: A::B<C::D> gives "B".
template <class T>
std::string type_name() {
  std::string_view p = __PRETTY_FUNCTION__;
  size_t b = p.find("T = ") + 4;
  size_t e = p.find_first_of(";]", b);
  std::string_view n = p.substr(b, e - b);
  n = n.substr(0, n.find('<'));
  size_t c = n.rfind("::");
  return std::string(c == std::string_view::npos ? n : n.substr(c + 2));
}

// Whether T is an instance of the class template Of.
template <class T, template <class...> class Of>
struct is_instance : std::false_type {};
template <template <class...> class Of, class... A>
struct is_instance<Of<A...>, Of> : std::true_type {};
template <class T>
struct is_array : std::false_type {};
// std::array needs its own trait: its size is a value parameter, which the type-only pack of
// is_instance cannot match.
template <class T, size_t N>
struct is_array<std::array<T, N>> : std::true_type {};

}  // namespace detail

// Declared ahead because seq() and fields() call it while any() in turn calls them.
template <class T>
std::string any(const T& x);

// Each kind of node is walked in a file of its own, so that no one file
// instantiates the walk over the whole tree.
std::string node(const Tp::action_node& n);
std::string node(const Tp::patch_node& n);
std::string node(const Tp::pe_node& n);
std::string node(const Tp::pe_str_node& n);

namespace detail {

template <class Seq>
std::string seq(const Seq& s) {
  std::string out = "[";
  bool first = true;
  for (const auto& e : s) {
    if (!first) out += ", ";
    first = false;
    out += any(e);
  }
  return out + "]";
}

// Gives one form when both genders agree in text and sound, as in ~Hi~[SND], and otherwise both,
// joined by a slash.
inline std::string lse(const Tlk::lse& l) {
  auto one = [](const std::string& t, const std::string& s) { return "~" + t + "~" + (s.empty() ? "" : "[" + s + "]"); };
  if (l.male_text == l.female_text && l.male_sound == l.female_sound) return one(l.male_text, l.male_sound);
  return one(l.male_text, l.male_sound) + "/" + one(l.female_text, l.female_sound);
}

// The fold over the comma operator runs left to right, so fields appear in declaration order.
template <class... A>
std::string fields(const A&... a) {
  std::string out;
  ((out += (out.empty() ? "" : ", ") + any(a)), ...);
  return out;
}

// A structured binding must name exactly as many parts as the type has, so every supported count
// has its own branch. The letters f and n are skipped because they already name the text and the
// count.
template <class T>
std::string aggregate(const T& x) {
  constexpr size_t n = field_count<T>();
  std::string f;
  if constexpr (n == 0) {
    return type_name<T>();
  } else if constexpr (n == 1) {
    const auto& [a] = x;
    f = fields(a);
  } else if constexpr (n == 2) {
    const auto& [a, b] = x;
    f = fields(a, b);
  } else if constexpr (n == 3) {
    const auto& [a, b, c] = x;
    f = fields(a, b, c);
  } else if constexpr (n == 4) {
    const auto& [a, b, c, d] = x;
    f = fields(a, b, c, d);
  } else if constexpr (n == 5) {
    const auto& [a, b, c, d, e] = x;
    f = fields(a, b, c, d, e);
  } else if constexpr (n == 6) {
    const auto& [a, b, c, d, e, g] = x;
    f = fields(a, b, c, d, e, g);
  } else if constexpr (n == 7) {
    const auto& [a, b, c, d, e, g, h] = x;
    f = fields(a, b, c, d, e, g, h);
  } else if constexpr (n == 8) {
    const auto& [a, b, c, d, e, g, h, i] = x;
    f = fields(a, b, c, d, e, g, h, i);
  } else if constexpr (n == 9) {
    const auto& [a, b, c, d, e, g, h, i, j] = x;
    f = fields(a, b, c, d, e, g, h, i, j);
  } else if constexpr (n == 17) {
    const auto& [a, b, c, d, e, g, h, i, j, k, l, m, o, p, q, r, s] = x;
    f = fields(a, b, c, d, e, g, h, i, j, k, l, m, o, p, q, r, s);
  } else {
    // The condition depends on T, so it fails only when a type with an unlisted count, such as 10,
    // is really dumped.
    static_assert(n == 0, "a kind with this many fields needs a line here");
  }
  return type_name<T>() + "(" + f + ")";
}

}  // namespace detail

// Picks the form by type at compile time, and the order of the tests matters: types with a short
// form of their own must be caught before aggregate(), which would print them as Name(...).
template <class T>
std::string any(const T& x) {
  using namespace detail;
  // Comes before the integral test, which bool also passes and which would print 1 or 0.
  if constexpr (std::is_same_v<T, bool>) {
    return x ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(x);
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (std::is_same_v<T, Tp::backup_mode>)
      return x == Tp::backup_mode::none ? "none" : x == Tp::backup_mode::plus ? "plus" : "minus";
    else
      return "enum" + std::to_string(static_cast<int>(x));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "\"" + x + "\"";
  } else if constexpr (std::is_same_v<T, Tp::Pestr::Lit>) {
    return x.text;
  } else if constexpr (std::is_same_v<T, Dc::TLK_Index>) {
    return "#" + std::to_string(x.index);
  } else if constexpr (std::is_same_v<T, Dc::Local_String>) {
    return lse(x.text);
  } else if constexpr (std::is_same_v<T, Dc::Trans_String>) {
    if (auto* n = std::get_if<int32_t>(&x.ref)) return "@" + std::to_string(*n);
    return "@(" + std::get<std::string>(x.ref) + ")";
  } else if constexpr (is_instance<T, Tp::ref>::value) {
    // node() is an ordinary function defined elsewhere, so the template recursion ends here
    // instead of spreading over the whole tree.
    return x ? node(*x) : std::string("null");
  } else if constexpr (is_instance<T, Tp::list>::value || is_array<T>::value) {
    return seq(x);
  } else if constexpr (is_instance<T, Tp::box>::value) {
    // A kind held in a box reads as the kind itself.
    return any(*x);
  } else if constexpr (is_instance<T, std::shared_ptr>::value) {
    return x ? any(*x) : std::string("null");
  } else if constexpr (is_instance<T, std::optional>::value) {
    return x ? any(*x) : std::string("-");
  } else if constexpr (is_instance<T, std::pair>::value) {
    return "(" + any(x.first) + ", " + any(x.second) + ")";
  } else if constexpr (is_instance<T, std::variant>::value) {
    // Only the alternative held is shown; the variant itself leaves no mark in the dump.
    return std::visit([](const auto& k) { return any(k); }, x);
  } else {
    return aggregate(x);
  }
}

}  // namespace Tp_dump
