#pragma once
// fmt's formatting engine is compiled once, in logging.cpp: this declaration keeps every file that
// includes it (log.hpp does) from compiling its own copy of it. The fmt library's own copy cannot
// stand in: it was compiled by another compiler, which names this instance differently.
#include <fmt/format.h>

#if !defined(FMT_HEADER_ONLY) && FMT_VERSION >= 90000 && FMT_VERSION < 100000
#define VAM_FMT_ENGINE_ONCE 1
FMT_BEGIN_NAMESPACE
namespace detail {
extern template void vformat_to<char>(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                      locale_ref);
extern template void buffer<char>::append<char>(const char*, const char*);
}  // namespace detail
FMT_END_NAMESPACE
#endif
