#pragma once

#include <string>
#include <utility>

#include <cxxabi.h>

namespace net {

/// Inside a catch block: what the exception says, or "unknown error".
std::string currentExceptionText();

/// Inside a catch block: logs the exception as "[object] [function] text".
void logCurrentException(const void* object, const char* function) noexcept;

/// For a callback that ends its thread, as an interpreter's binding does once the interpreter is shutting down. That
/// unwinding cannot pass through us, and to swallow it aborts the process; so the thread stays where it is.
[[noreturn]] void parkThread() noexcept;

/// Runs `work` and logs whatever it throws. It stands wherever one failure must not hold up the work behind it.
///
/// A forced unwind has no exception object behind it, so its handler's reference is bound to null; the sanitizer's
/// null check is left out here for that reason alone.
template <class Work>
__attribute__((no_sanitize("null"))) void runLoggingExceptions(const void* object, const char* function,
                                                               Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (const abi::__forced_unwind&) {
        parkThread();
    } catch (...) {
        logCurrentException(object, function);
    }
}

} // namespace net
