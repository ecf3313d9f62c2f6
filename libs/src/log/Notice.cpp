#include "log/Notice.h"

#include "log/LogGuard.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <log4cxx/asyncappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>

namespace utils {
namespace {

/// An asynchronous appender writes nothing itself: it counts only when something behind it writes. This log4cxx fills
/// one only in code, so one that a properties file names has nothing behind it.
bool writes(const log4cxx::AppenderPtr& appender) {
    const auto async = log4cxx::cast<log4cxx::AsyncAppender>(appender);
    if (!async) {
        return true;
    }
    const log4cxx::AppenderList behind = async->getAllAppenders();
    return std::any_of(behind.begin(), behind.end(), writes);
}

bool hasAppenderThatWrites(const log4cxx::LoggerPtr& logger) {
    const log4cxx::AppenderList appenders = logger->getAllAppenders();
    return std::any_of(appenders.begin(), appenders.end(), writes);
}

bool reachesAnAppender() {
    const LogGuard guard;
    if (!guard) {
        return true; // the process is exiting, and has nobody left to tell
    }
    for (log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(kStdLoggerName); logger; logger = logger->getParent()) {
        if (hasAppenderThatWrites(logger)) {
            return true;
        }
        if (!logger->getAdditivity()) {
            return false;
        }
    }
    return false;
}

void tell(std::string_view text) {
    std::fprintf(stderr, "KvTraderApi: %.*s\n", static_cast<int>(text.size()), text.data());
}

} // namespace

void notice(ELogLevel level, const LogLocation& location, std::string_view text) noexcept {
    try {
        const bool logged = reachesAnAppender();
        if (const Logger& logger = Logger::standard(); logger.isEnabledFor(level)) {
            logger.write(level, text, location);
        }
        if (!logged) {
            tell(text);
        }
    } catch (...) {
        // Out of memory, most likely.
    }
}

void noticeIfUnlogged(std::string_view text) noexcept {
    try {
        if (!reachesAnAppender()) {
            tell(text);
        }
    } catch (...) {
        // Out of memory, most likely.
    }
}

void noticeAsyncAppendersWithNothingBehind() noexcept {
    try {
        const LogGuard guard;
        if (!guard) {
            return;
        }
        log4cxx::LoggerList loggers = log4cxx::LogManager::getCurrentLoggers();
        loggers.push_back(log4cxx::Logger::getRootLogger());
        for (const log4cxx::LoggerPtr& logger : loggers) {
            for (const log4cxx::AppenderPtr& appender : logger->getAllAppenders()) {
                if (!writes(appender)) {
                    tell("appender \"" + appender->getName() + "\" of logger \"" + logger->getName() +
                         "\" is an AsyncAppender with nothing behind it, and its lines go nowhere: this log4cxx "
                         "takes the appenders behind one only from code, and each load of the logging set-up "
                         "removes one set up in code");
                }
            }
        }
    } catch (...) {
        // Out of memory, most likely.
    }
}

} // namespace utils
