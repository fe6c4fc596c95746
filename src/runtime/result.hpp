#pragma once
// Errors are values: an operation returns its value or the human-readable text of what failed
// ("What failed: cause"). Mirrors the shape of std::expected, which the toolchain lacks.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vam {

struct Err {
    std::string text;
};

inline Err err(std::string text) {
    return Err{std::move(text)};
}

template <class T>
class Result;

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class V>
struct is_optional<std::optional<V>> : std::true_type {};

template <class T, class U, class = void>
struct converts_without_narrowing : std::false_type {};
template <class T, class U>
struct converts_without_narrowing<T, U, std::void_t<decltype(T{std::declval<U>()})>> : std::true_type {};

// Whether a value of type U may become a value of type T held by a Result. A conversion that
// changes what the value says is refused at compile time: a text or a pointer into a bool (it
// would read as success), a fraction into an integer, a number into a type that cannot hold every
// value of it, or anything but a bool into a bool. An optional holds what its value type takes.
template <class T, class U>
constexpr bool is_value_of() {
    using D = std::remove_cvref_t<U>;
    if constexpr (std::is_same_v<T, bool>) {
        return std::is_same_v<D, bool>;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::is_arithmetic_v<D> && !std::is_same_v<D, bool> && converts_without_narrowing<T, U>::value;
    } else if constexpr (is_optional<T>::value && !is_optional<D>::value &&
                         !std::is_same_v<D, std::nullopt_t>) {
        return is_value_of<typename T::value_type, U>();
    } else {
        return std::is_constructible_v<T, U&&>;
    }
}

template <class T, class U>
constexpr bool is_result_value() {
    using D = std::remove_cvref_t<U>;
    if constexpr (std::is_same_v<D, Err> || std::is_same_v<D, Result<T>>)
        return false;
    else
        return is_value_of<T, U>();
}

}  // namespace detail

template <class T>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    // `U = T` lets `return {{a, b}};` build the value in place of naming its type.
    template <class U = T, std::enable_if_t<detail::is_result_value<T, U>(), int> = 0>
    Result(U&& v) : value_(std::in_place, std::forward<U>(v)) {}
    Result(Err e) : error_(std::move(e.text)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    bool has_value() const { return ok(); }

    T& value() & { return value_.value(); }
    const T& value() const& { return value_.value(); }
    T&& value() && { return std::move(value_).value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const {
        if (ok()) throw std::bad_variant_access();
        return error_;
    }
    std::string take_error() {
        if (ok()) throw std::bad_variant_access();
        return std::move(error_);
    }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : T(std::forward<U>(fallback));
    }

  private:
    // The value, or none and the error's text; not a std::variant, whose copy, move and
    // destruction tables were a good part of the compile time of every file that holds a Result.
    std::optional<T> value_;
    std::string error_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    using value_type = void;
    Result() = default;
    Result(Err e) : e_(std::move(e.text)) {}
    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    bool has_value() const { return ok(); }
    void value() const {}
    const std::string& error() const { return *e_; }
    std::string take_error() { return std::move(*e_); }

  private:
    std::optional<std::string> e_;
};

using Status = Result<void>;

}  // namespace vam

// Propagate an error: `VAM_TRY(auto x, f());` or `VAM_TRY_VOID(g());`
#define VAM_CONCAT_INNER(a, b) a##b
#define VAM_CONCAT(a, b) VAM_CONCAT_INNER(a, b)
#define VAM_TRY_IMPL(tmp, decl, expr)                   \
    auto tmp = (expr);                                  \
    if (!tmp.ok()) return ::vam::err(tmp.take_error()); \
    decl = std::move(tmp).value()
#define VAM_TRY(decl, expr) VAM_TRY_IMPL(VAM_CONCAT(vam_try_, __LINE__), decl, expr)
#define VAM_TRY_VOID(expr)                                              \
    do {                                                                \
        auto vam_try_v = (expr);                                        \
        if (!vam_try_v.ok()) return ::vam::err(vam_try_v.take_error()); \
    } while (0)

// The same inside coroutines: `VAM_CO_TRY(auto x, co_await f());`
#define VAM_CO_TRY_IMPL(tmp, decl, expr)                   \
    auto tmp = (expr);                                     \
    if (!tmp.ok()) co_return ::vam::err(tmp.take_error()); \
    decl = std::move(tmp).value()
#define VAM_CO_TRY(decl, expr) VAM_CO_TRY_IMPL(VAM_CONCAT(vam_co_try_, __LINE__), decl, expr)
#define VAM_CO_TRY_VOID(expr)                                                    \
    do {                                                                         \
        auto vam_co_try_v = (expr);                                              \
        if (!vam_co_try_v.ok()) co_return ::vam::err(vam_co_try_v.take_error()); \
    } while (0)
