/*
 * Keeps a tally of the log lines that appenders did not take, with one entry for each appender
 * address. The first loss opens an entry and is announced on the standard error stream; later ones
 * only raise its count. When the appender takes a line again, the entry is removed and its total
 * goes to the log. All threads share the one book, whose flag lets the usual append skip the lock.
 */
#include "log/LogLosses.h"

#include "log/pqLog.h"
#include "utils/ForkSafeMutex.h"
#include "utils/Strings.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace utils {
namespace {

struct Loss {
    const log4cxx::Appender* appender; ///< only compared, never followed: the appender may be gone
    std::string name;
    std::uint64_t lines;
};

/// Never destroyed: an appender's thread may lose a line while the process exits.
struct Book {
    ForkSafeMutex mutex; ///< held for a moment, to look a loss up
    std::vector<Loss> losses;
    // True while `losses` has entries. Stored only with the mutex held, so that it cannot fall out
    // of step with the list, but read without it.
    std::atomic<bool> any{false};
};

Book& book() {
    static auto* const instance = new Book;
    return *instance;
}

// Made as the library loads, with the rest of the log.
[[maybe_unused]] const Book& bookMadeAtLoad = book();

} // namespace

std::string nameOf(const log4cxx::Appender& appender) {
    log4cxx::LogString name = appender.getName();
    return name.empty() ? "of class " + appender.getClass().getName() + " with no name" : "\"" + name + "\"";
}

void linesLost(const log4cxx::Appender& appender, std::uint64_t lines, std::string_view why) noexcept {
    // Building the name may allocate, and an exception that left a noexcept function would end the
    // process.
    try {
        linesLost(&appender, nameOf(appender), lines, why);
    } catch (const std::exception&) {
        // Out of memory: the loss goes uncounted.
    }
}

void linesLost(const log4cxx::Appender* appender, const std::string& name, std::uint64_t lines,
               std::string_view why) noexcept {
    // An entry opened for zero lines would announce a loss that never happened.
    if (lines == 0) {
        return;
    }
    try {
        Book& all = book();
        bool first = false;
        {
            const std::lock_guard lock(all.mutex);
            const auto found = std::find_if(all.losses.begin(), all.losses.end(),
                                            [appender](const Loss& loss) { return loss.appender == appender; });
            if (found != all.losses.end()) {
                found->lines += lines;
            } else {
                all.losses.push_back({appender, name, lines});
                first = true;
            }
            all.any.store(true, std::memory_order_release);
        }
        // Printed after the lock is released, so that a slow stream holds up no other thread.
        // Losses of 3 and then 5 lines print one message and leave a count of 8.
        if (first) {
            std::fprintf(stderr, "KvTraderApi: appender %s %.*s, and lines are being lost\n", name.c_str(),
                         static_cast<int>(why.size()), why.data());
        }
    } catch (const std::exception&) {
        // Out of memory: the loss goes uncounted.
    }
}

void lineTaken(const log4cxx::Appender& appender) noexcept {
    Book& all = book();
    if (!all.any.load(std::memory_order_acquire)) {
        return;
    }
    try {
        Loss found{nullptr, {}, 0};
        {
            const std::lock_guard lock(all.mutex);
            const auto at = std::find_if(all.losses.begin(), all.losses.end(),
                                         [&appender](const Loss& loss) { return loss.appender == &appender; });
            if (at == all.losses.end()) {
                return;
            }
            // Taken out before the report is logged, since that line may reach this same appender
            // and call `lineTaken` again, which must find neither the entry nor the lock held. Of
            // several threads here at once, one reports.
            found = std::move(*at);
            all.losses.erase(at);
            all.any.store(!all.losses.empty(), std::memory_order_release);
        }
        // With WARN disabled the count is dropped unreported, as its entry is already gone.
        if (const Logger& logger = Logger::standard(); logger.isEnabledFor(ELogLevel::Warn)) {
            logger.writeWithoutWaiting(ELogLevel::Warn,
                                       formatText("appender %s takes lines again; it lost %" PRIu64 " lines before",
                                                  found.name.c_str(), found.lines),
                                       PQ_LOG_LOCATION);
        }
    } catch (const std::exception&) {
        // Out of memory: the loss goes unreported.
    }
}

std::uint64_t linesLostSoFar(const log4cxx::Appender& appender) noexcept {
    Book& all = book();
    const std::lock_guard lock(all.mutex);
    const auto at = std::find_if(all.losses.begin(), all.losses.end(),
                                 [&appender](const Loss& loss) { return loss.appender == &appender; });
    return at != all.losses.end() ? at->lines : 0;
}

} // namespace utils
