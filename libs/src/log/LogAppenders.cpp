#include "log/LogAppenders.h"

#include "log/LogEvent.h"
#include "log/LogFork.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <log4cxx/asyncappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggerrepository.h>

namespace utils {
namespace {

/// An appender behind an asynchronous one, which that one's thread calls, and which fails without an exception: in
/// log4cxx 1.0.0 the first exception ends that thread, and with it every later line of all its appenders. It is
/// otherwise the appender it stands for, down to the casts.
class GuardedAppender final : public log4cxx::Appender {
public:
    explicit GuardedAppender(log4cxx::AppenderPtr appender) : m_appender(std::move(appender)) {}

    void doAppend(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override {
        // The host may log through log4cxx to the same asynchronous appender; its events are its own business.
        const auto* const ours = dynamic_cast<const LogEvent*>(event.get());
        if (ours == nullptr) {
            append(event, pool);
            return;
        }
        if (const FormattingTurn turn(*ours); turn) {
            append(event, pool);
        }
        ours->handedOn();
    }

    const log4cxx::helpers::Class& getClass() const override { return m_appender->getClass(); }
    bool instanceof (const log4cxx::helpers::Class& type) const override { return m_appender->instanceof (type); }
    const void* cast(const log4cxx::helpers::Class& type) const override { return m_appender->cast(type); }
    void addFilter(const log4cxx::spi::FilterPtr filter) override { m_appender->addFilter(filter); }
    log4cxx::spi::FilterPtr getFilter() const override { return m_appender->getFilter(); }
    void clearFilters() override { m_appender->clearFilters(); }
    void close() override { m_appender->close(); }
    log4cxx::LogString getName() const override { return m_appender->getName(); }
    void setLayout(const log4cxx::LayoutPtr layout) override { m_appender->setLayout(layout); }
    log4cxx::LayoutPtr getLayout() const override { return m_appender->getLayout(); }
    void setName(const log4cxx::LogString& name) override { m_appender->setName(name); }
    bool requiresLayout() const override { return m_appender->requiresLayout(); }
    void activateOptions(log4cxx::helpers::Pool& pool) override { m_appender->activateOptions(pool); }
    void setOption(const log4cxx::LogString& option, const log4cxx::LogString& value) override {
        m_appender->setOption(option, value);
    }

    const log4cxx::AppenderPtr& guarded() const { return m_appender; }

private:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) {
        try {
            m_appender->doAppend(event, pool);
        } catch (const std::exception&) {
            // This line is lost to this appender alone, which takes the next one if it can.
        }
    }

    const log4cxx::AppenderPtr m_appender;
};

/// An asynchronous appender whose appenders have been guarded in this batch, and how many there are.
struct GuardedAsync {
    const log4cxx::Appender* async;
    int behind;
};

/// Only the writer's thread appends.
std::vector<GuardedAsync>& guardedInThisBatch() {
    static auto* const guarded = new std::vector<GuardedAsync>;
    return *guarded;
}

/// Puts a guard in front of each appender behind `async` that has none, and returns how many appenders it has. A line
/// that its thread hands over while a guard goes in may reach that appender twice, never not at all.
int guardAppendersBehind(const log4cxx::AppenderPtr& appender) {
    std::vector<GuardedAsync>& guarded = guardedInThisBatch();
    if (const auto found =
            std::find_if(guarded.begin(), guarded.end(),
                         [&appender](const GuardedAsync& noted) { return noted.async == appender.get(); });
        found != guarded.end()) {
        return found->behind;
    }
    const auto async = log4cxx::cast<log4cxx::AsyncAppender>(appender);
    const log4cxx::AppenderList behind = async->getAllAppenders();
    for (const log4cxx::AppenderPtr& each : behind) {
        if (dynamic_cast<const GuardedAppender*>(each.get()) == nullptr) {
            async->addAppender(std::make_shared<GuardedAppender>(each));
            async->removeAppender(each);
        }
    }
    guarded.push_back({appender.get(), static_cast<int>(behind.size())});
    return guarded.back().behind;
}

} // namespace

log4cxx::AppenderPtr unguarded(const log4cxx::AppenderPtr& appender) {
    const auto* const guard = dynamic_cast<const GuardedAppender*>(appender.get());
    return guard != nullptr ? guard->guarded() : appender;
}

void appendEverywhere(const log4cxx::Logger& logger, const log4cxx::spi::LoggingEventPtr& event,
                      log4cxx::helpers::Pool& pool) noexcept {
    const LogEvent& ours = LogEvent::of(event);
    bool appended = false;
    log4cxx::LoggerPtr parent;
    for (const log4cxx::Logger* at = &logger; at != nullptr; at = parent.get()) {
        for (const log4cxx::AppenderPtr& appender : at->getAllAppenders()) {
            appended = true;
            try {
                if (appender->instanceof (log4cxx::AsyncAppender::getStaticClass())) {
                    // It formats nothing itself: the appenders behind it do, on its thread, each through its guard.
                    ours.handOver(guardAppendersBehind(appender));
                    appender->doAppend(event, pool);
                } else if (const FormattingTurn turn(ours); turn) {
                    // Turned down only for an event given up while the writer had it in hand, once its thread has
                    // ended.
                    appender->doAppend(event, pool);
                }
            } catch (const std::exception&) {
                // A line that this appender cannot write must not cost another appender or line.
            }
        }
        if (!at->getAdditivity()) {
            break;
        }
        parent = at->getParent();
    }
    if (log4cxx::spi::LoggerRepository* const repository = logger.getLoggerRepository();
        !appended && repository != nullptr) {
        repository->emitNoAppenderWarning(&logger);
    }
}

void beginBatch() noexcept {
    guardedInThisBatch().clear();
    adoptParentsAppenders();
}

} // namespace utils
