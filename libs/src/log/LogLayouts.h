#pragma once

#include <log4cxx/appender.h>

namespace utils {

class LogEvent;

/// How an appender formats the library's lines, once `makeLayoutSafe` has looked at it.
enum class LayoutKind {
    /// Its layout reads nothing of a line's thread, or prints the names that the line keeps.
    NeedsNoThread,
    /// Its layout reads the thread, and turns a line of an ended thread down, which counts as a line lost.
    TurnsEndedThreadsDown,
    /// It has no layout and may read anything of the line: it gets a line only in a `FormattingTurn`.
    HasNoLayout,
};

/// Before an appender gets its first line of the library's: a `PatternLayout` whose pattern shows the thread (%t, %T)
/// is replaced by one of the library's with the same pattern, which prints the names that the line keeps (its colours
/// are the default ones), and any other layout that is not known to read nothing of the thread is put behind a guard
/// that formats a line only while its thread lives. Only the writer's thread calls, and an appender's own thread may
/// be in the middle of a line meanwhile. Looking again costs a few casts.
LayoutKind makeLayoutSafe(const log4cxx::AppenderPtr& appender) noexcept;

/// On the thread that logs, before the event is queued: where a layout that reads the thread is in use, has each such
/// layout format the event now, while the thread is sure to live, and keeps the texts in the event for it. Costs one
/// atomic load where none is.
void formatForLayoutsThatReadTheThread(LogEvent& event) noexcept;

/// Whether the last layout guard to refuse a line on this thread did so since the last call.
bool lineRefusedHere() noexcept;

} // namespace utils
