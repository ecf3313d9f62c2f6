#pragma once

#include <log4cxx/spi/loggingevent.h>

namespace utils {

/// An event of the calling thread. log4cxx 1.0.0 keeps in it only a reference to the thread's name, which ends with
/// the thread, while an appender such as an asynchronous one may format the event long after it was handed over; so
/// the thread's end waits until no event that it made is left anywhere (see `waitForThisThreadsEvents`).
log4cxx::spi::LoggingEventPtr makeLogEvent(const log4cxx::LogString& logger, const log4cxx::LevelPtr& level,
                                           const log4cxx::LogString& message,
                                           const log4cxx::spi::LocationInfo& location);

/// Waits until every event that the calling thread made has been destroyed, for as long as some of them are: the
/// wait ends once none has been for `LogWriter::kStallLimit`, which leaves a destination that takes nothing for that
/// long the only one to meet an event whose thread has gone.
void waitForThisThreadsEvents() noexcept;

/// At the end of the calling thread, and in a forked child, where the events that the parent's threads hold are no
/// business of the child's thread: stops counting the events made so far for the thread.
void letGoOfThisThreadsEvents() noexcept;

} // namespace utils
