#include "net/Exceptions.h"

#include "log/pqLog.h"
#include "net/NetError.h"
#include "utils/InOpenSsl.h"

#include <exception>

#include <boost/system/system_error.hpp>
#include <unistd.h>

namespace net {

std::string currentExceptionText() {
    try {
        throw;
    } catch (const boost::system::system_error& error) {
        // The text of a TLS error is OpenSSL's.
        const utils::InOpenSsl inside;
        return error.what();
    } catch (const std::exception& error) {
        return error.what();
    } catch (const ErrorCode& error) {
        const utils::InOpenSsl inside;
        return error.message();
    } catch (...) {
        return "unknown error";
    }
}

void logCurrentException(const void* object, const char* function) noexcept {
    try {
        PQ_LOG_FORMAT(Error, "[%1%] [%2%] %3%", object, function, currentExceptionText());
    } catch (...) {
        // Out of memory, most likely, and there is nobody left to tell.
    }
}

void parkThread() noexcept {
    for (;;) {
        ::pause();
    }
}

} // namespace net
