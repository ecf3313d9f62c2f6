#pragma once

#include <cstdint>

#include <log4cxx/appender.h>
#include <log4cxx/spi/loggingevent.h>

namespace log4cxx {
class Logger;
namespace helpers {
class Pool;
} // namespace helpers
} // namespace log4cxx

namespace utils {

/// Hands the event, which `makeLogEvent` made, to the appenders of the logger and of its ancestors, up to the first
/// that is not additive, as `log4cxx::Logger::callAppenders` does, except that an appender that fails, as a file on a
/// full disk does, costs the others nothing: log4cxx would end the event there. The appenders behind an asynchronous
/// appender get a guard that does the same for them, once a batch. Each appender's layout is made safe on first sight
/// in a batch (see `makeLayoutSafe`), and a line that an appender fails on or turns down counts as lost to it (see
/// `linesLost`). A WARN line or worse is written out of a buffered file at once, and followed through the asynchronous
/// appenders it goes to (see `LogEvent::handOver`). Only the writer's thread calls.
void appendEverywhere(const log4cxx::Logger& logger, const log4cxx::spi::LoggingEventPtr& event,
                      log4cxx::helpers::Pool& pool) noexcept;

/// Before the writer's thread writes a batch: looks at the asynchronous appenders again, and in a forked child
/// adopts the parent's appenders (see `adoptParentsAppenders`).
void beginBatch() noexcept;

/// The appender that the writer's thread is inside now, or null. Any thread; the answer may be gone by the time it is
/// read, unless the writer cannot have left the batch meanwhile.
const log4cxx::Appender* appenderInHand() noexcept;

/// The appender that a guard of `appendEverywhere` stands for, or the appender itself.
log4cxx::AppenderPtr unguarded(const log4cxx::AppenderPtr& appender);

} // namespace utils
