#pragma once

#include <string>
#include <utility>

namespace net {

/// Inside a catch block: what the exception says, or "unknown error".
std::string currentExceptionText();

/// Inside a catch block: logs the exception as "[object] [function] text".
void logCurrentException(const void* object, const char* function) noexcept;

/// Runs `work` and logs whatever it throws. It stands wherever one failure must not hold up the work behind it.
template <class Work>
void runLoggingExceptions(const void* object, const char* function, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (...) {
        logCurrentException(object, function);
    }
}

} // namespace net
