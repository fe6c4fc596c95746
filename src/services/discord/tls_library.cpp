// Asio's TLS code, compiled once like the rest of Asio (runtime/asio_library.cpp); only the
// Discord connections' byte stream uses it. It may share a batch: the source macro it defines
// chooses only Windows DLL exports, and Asio's configuration has been read before it.
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/impl/src.hpp>
