#pragma once

namespace utils {

/// Before a fork: takes the lock of every appender that writes, waiting a quarter of a second at most for a thread
/// that is inside one, so that a child never finds one taken by a thread it does not have, and writes out what the
/// buffered file appenders hold, so that a child that ends writes none of the parent's lines again. Takes the lock
/// of the allocator of log4cxx's pools last, which a thread inside an appender may need for a moment.
void holdAppendersForFork() noexcept;

/// After a fork, in the parent and in the child: lets the locks go.
void releaseAppendersAfterFork(bool inChild) noexcept;

/// In a forked child, which has none of their threads: the asynchronous appenders of the parent are taken off their
/// loggers at the next `adoptParentsAppenders`, each replaced by the appenders behind it.
void forgetParentsAsyncAppenders() noexcept;

/// Does what `forgetParentsAsyncAppenders` asked for, once; a parent's asynchronous appender is kept, unused and
/// never destroyed, since closing it would join a thread that is not here. Runs before the child's first line is
/// written, and at its exit.
void adoptParentsAppenders() noexcept;

} // namespace utils
