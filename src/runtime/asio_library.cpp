// Asio's and Beast's own compiled code (their schedulers, reactors, error categories, parsers'
// tables), compiled here once: header-only, every batch wrote it out and optimised it again.
// The layers compile with BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION
// (the vam_runtime target's definitions), which leave it out of the headers.
#include "runtime/asio.hpp"

#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
