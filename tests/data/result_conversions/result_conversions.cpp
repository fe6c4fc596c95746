// Conversions into a Result's value: RESULT_CASE 0 holds what must compile, each other case one
// return statement that must not (it would compile into a success holding a wrong value).
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/result.hpp"

using vam::Result;

#if RESULT_CASE == 1
// A string literal decays to a pointer and a pointer converts to bool, so an error text returned
// without vam::err would become the value true.
Result<bool> lock_failed() {
    return "Database lock error";
}
#elif RESULT_CASE == 2
// The conversion to int would drop the fraction and give 3.
Result<int> fraction() {
    return 3.7;
}
#elif RESULT_CASE == 3
// A value beyond 32 bits would lose its high bits.
Result<std::int32_t> wider(std::int64_t v) {
    return v;
}
#elif RESULT_CASE == 4
// The pointer-to-bool conversion of case 1, one level deeper, inside the optional.
Result<std::optional<bool> > optional_flag() {
    return "Database lock error";
}
#elif RESULT_CASE == 5
Result<bool> count_as_flag(int n) {
    return n;
}
#else
// Traits check here what the cases check with return statements, with two pairs more: double to
// float loses precision, and int32_t to uint32_t would turn -1 into 4294967295.
static_assert(!std::is_constructible_v<Result<bool>, const char*>);
static_assert(!std::is_constructible_v<Result<bool>, std::string>);
static_assert(!std::is_constructible_v<Result<int>, double>);
static_assert(!std::is_constructible_v<Result<float>, double>);
static_assert(!std::is_constructible_v<Result<std::uint32_t>, std::int32_t>);

Result<bool> flag(bool b) {
    return b;
}
Result<bool> failed() {
    return vam::err("Database lock error");
}
Result<std::int64_t> widened(std::int32_t v) {
    return v;
}
Result<double> fraction(float f) {
    return f;
}
Result<std::string> text() {
    return "text";
}
Result<std::optional<int> > none() {
    return std::nullopt;
}
Result<std::optional<int> > some(int v) {
    return v;
}
Result<std::vector<int> > listed() {
    return {{1, 2}};
}
Result<int> forwarded() {
    VAM_TRY(int v, Result<int>(3));
    return v;
}
vam::Status done() {
    return {};
}
#endif

// Everything is decided at compile time, so there is nothing to run.
int main() {}
