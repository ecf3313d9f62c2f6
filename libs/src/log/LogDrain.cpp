#include "log/LogDrain.h"

#include "log/LogFork.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <log4cxx/asyncappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/spi/loggerrepository.h>

namespace utils {
namespace {

/// Notes each asynchronous appender behind `async`, at any depth: closing `async` closes those too, in order.
void noteBehind(const log4cxx::AsyncAppenderPtr& async, std::vector<const log4cxx::Appender*>& behind) {
    for (const log4cxx::AppenderPtr& appender : async->getAllAppenders()) {
        if (const auto inner = log4cxx::cast<log4cxx::AsyncAppender>(appender)) {
            behind.push_back(inner.get());
            noteBehind(inner, behind);
        }
    }
}

} // namespace

void drainAsyncAppenders() noexcept {
    try {
        adoptParentsAppenders();
        const log4cxx::spi::LoggerRepositoryPtr repository = log4cxx::LogManager::getLoggerRepository();
        log4cxx::LoggerList loggers = repository->getCurrentLoggers();
        loggers.push_back(repository->getRootLogger());
        std::vector<log4cxx::AsyncAppenderPtr> asyncs;
        std::vector<const log4cxx::Appender*> behind;
        for (const log4cxx::LoggerPtr& logger : loggers) {
            for (const log4cxx::AppenderPtr& appender : logger->getAllAppenders()) {
                const auto async = log4cxx::cast<log4cxx::AsyncAppender>(appender);
                if (async && std::none_of(asyncs.begin(), asyncs.end(),
                                          [&async](const auto& noted) { return noted.get() == async.get(); })) {
                    asyncs.push_back(async);
                    noteBehind(async, behind);
                }
            }
        }
        // Those that another one feeds are closed by it, after it has handed them what it holds.
        for (const log4cxx::AsyncAppenderPtr& async : asyncs) {
            if (std::find(behind.begin(), behind.end(), async.get()) == behind.end()) {
                async->close();
            }
        }
    } catch (const std::exception&) {
        // Out of memory, most likely: the reset closes what is left, as it would have.
    }
}

bool drainAsyncAppendersWithin(std::chrono::steady_clock::duration patience) noexcept {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    try {
        const auto state = std::make_shared<Done>();
        std::thread([state] {
            drainAsyncAppenders();
            const std::lock_guard lock(state->mutex);
            state->done = true;
            state->changed.notify_all();
        }).detach();
        std::unique_lock lock(state->mutex);
        return state->changed.wait_for(lock, patience, [&state] { return state->done; });
    } catch (const std::exception&) {
        return false; // no thread: better a log4cxx left as it is than a wait without an end
    }
}

} // namespace utils
