#pragma once

#include "net/NetError.h"
#include "net/TcpSocket.h"

namespace net {

/// The library's connected sockets. A forked child closes its copies of them at once, with `close` and never with
/// `shutdown`, which would end the parent's connection too: a copy keeps the parent's connection open for as long as
/// it lives, and the child's copies of the objects that own them never use them. So that the child never closes a
/// number that has been given to somebody else meanwhile, every socket that is listed is closed through here, and a
/// fork waits for the list. Any thread.
///
/// A socket that the library opens itself is listed as it opens; one that Asio opens, as it does for each address it
/// tries, once it has connected, so that a fork made while it connects leaves a copy of it in the child.
namespace descriptors {

using Socket = TcpSocket::lowest_layer_type;

/// Opens an IPv4 socket and lists it.
void open(Socket& socket, ErrorCode& error);

/// Lists an open socket, once.
void enlist(Socket& socket);

/// Closes the socket, listed or not.
void close(Socket& socket, ErrorCode& error);

} // namespace descriptors
} // namespace net
