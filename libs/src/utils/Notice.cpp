#include "utils/Notice.h"

#include "utils/LogGuard.h"

#include <cstdio>

#include <log4cxx/logger.h>

namespace utils {
namespace {

bool reachesAnAppender() {
    const LogGuard guard;
    if (!guard) {
        return true; // the process is exiting, and has nobody left to tell
    }
    for (log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(kStdLoggerName); logger; logger = logger->getParent()) {
        if (!logger->getAllAppenders().empty()) {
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

} // namespace utils
