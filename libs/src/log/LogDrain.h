#pragma once

#include <chrono>

namespace utils {

/// Closes every asynchronous appender of every logger, the root's included, each once its thread has handed on what
/// it holds, so that a reset or a shut-down of log4cxx, which closes the appenders of the root first, closes none of
/// them under lines that an asynchronous appender of another logger still holds for it. Closing one waits for the
/// appenders behind it to take those lines, up to the 128 its buffer holds: for as long as a slow destination takes,
/// and for ever for one that takes nothing. In a forked child, the parent's asynchronous appenders are first replaced
/// by the appenders behind them, since their threads are not there to be waited for. The caller holds a LogGuard, or
/// is the exit.
void drainAsyncAppenders() noexcept;

/// The same on a thread of its own, and returns true once it is done, or false at `patience`, when the asynchronous
/// appenders not yet closed are left as they are and the thread goes on closing them.
bool drainAsyncAppendersWithin(std::chrono::steady_clock::duration patience) noexcept;

} // namespace utils
