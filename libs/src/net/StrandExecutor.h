#pragma once

#include "net/Strand.h"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace net {

/// Sockets and timers are made on this executor, so each of their completions, those inside TLS included, arrives on
/// the strand without a further hop.
using AsioStrand = boost::asio::strand<boost::asio::io_context::executor_type>;

struct Strand::Executor {
    AsioStrand asio;
};

} // namespace net
