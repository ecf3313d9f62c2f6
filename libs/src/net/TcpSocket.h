#pragma once

#include "net/StrandExecutor.h"

#include <boost/asio/ip/tcp.hpp>

namespace net {

using Tcp = boost::asio::ip::tcp;
using TcpSocket = boost::asio::basic_stream_socket<Tcp, AsioStrand>;
using TcpResolver = boost::asio::ip::basic_resolver<Tcp, AsioStrand>;

} // namespace net
