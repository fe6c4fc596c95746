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
class [[nodiscard]] Result {
  public:
    using value_type = T;
    Result(const T& v) : v_(std::in_place_index<0>, v) {}
    Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
    template <class U,
              std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                   !std::is_same_v<std::decay_t<U>, Err> &&
                                   !std::is_same_v<std::decay_t<U>, Result>,
                               int> = 0>
    Result(U&& v) : v_(std::in_place_index<0>, T(std::forward<U>(v))) {}
    Result(Err e) : v_(std::in_place_index<1>, std::move(e.text)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    bool has_value() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(v_); }
    std::string take_error() { return std::move(std::get<1>(v_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : T(std::forward<U>(fallback));
    }

  private:
    std::variant<T, std::string> v_;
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
