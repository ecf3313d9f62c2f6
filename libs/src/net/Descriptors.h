#pragma once

#include "net/NetError.h"
#include "net/TcpSocket.h"

namespace net {

/// The library's sockets. Each is opened here, close-on-exec from the start: `posix_spawn`, `system` and `popen` run
/// no fork handlers, so a program that the host starts while a socket exists, even one that is still connecting,
/// would otherwise keep its connection open for as long as that program lives.
///
/// A forked child closes its copies of them at once, with `close` and never with `shutdown`, which would end the
/// parent's connection too: a copy keeps the parent's connection open for as long as it lives, and the child's copies
/// of the objects that own them never use them. So that the child never closes a number that has been given to
/// somebody else meanwhile, every socket opened here is closed through here, and a fork waits for the list. Any
/// thread.
namespace descriptors {

using Socket = TcpSocket::lowest_layer_type;

/// Opens an IPv4 socket, close-on-exec, and lists it. A socket that is open already is closed first.
void open(Socket& socket, ErrorCode& error);

/// Connects to the first of the addresses that takes the connection, each tried on a socket of its own that `open`
/// makes; `error` is that of the last attempt. Blocks.
void connect(Socket& socket, const TcpResolver::results_type& addresses, ErrorCode& error);

/// Closes the socket, listed or not.
void close(Socket& socket, ErrorCode& error);

} // namespace descriptors
} // namespace net
