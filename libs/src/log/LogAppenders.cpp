#include "log/LogAppenders.h"

#include "log/LogEvent.h"
#include "log/LogFork.h"
#include "log/LogLayouts.h"
#include "log/LogLosses.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <log4cxx/asyncappender.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/writer.h>
#include <log4cxx/logger.h>
#include <log4cxx/private/appenderskeleton_priv.h>
#include <log4cxx/spi/loggerrepository.h>

namespace utils {
namespace {

/// The lock that log4cxx holds while an appender appends, which is not otherwise in reach.
struct AppenderLock : log4cxx::AppenderSkeleton {
    static std::recursive_mutex& of(log4cxx::AppenderSkeleton& appender) {
        return (appender.*&AppenderLock::m_priv)->mutex;
    }
};

std::string failureText(const std::exception& failure) {
    return std::string("failed to write a line (") + failure.what() + ")";
}

/// A WARN line or worse is in its file when the call that logs it returns, a buffered one's too.
void writeOutBuffer(log4cxx::Appender& appender, log4cxx::helpers::Pool& pool) {
    auto* const file = dynamic_cast<log4cxx::FileAppender*>(&appender);
    if (file == nullptr || !file->getBufferedIO()) {
        return;
    }
    const std::lock_guard lock(AppenderLock::of(*file));
    if (const log4cxx::helpers::WriterPtr writer = file->getWriter()) {
        writer->flush(pool);
    }
}

/// Hands the event to one appender that writes, and counts what it does with it: a line that it fails on, or that
/// its layout turns down, is lost to it alone. Only a line that `kind` says it may read anything of gets a turn. A
/// WARN line or worse is written out of a buffer at once.
void appendOne(log4cxx::Appender& appender, LayoutKind kind, const log4cxx::spi::LoggingEventPtr& event,
               const LogEvent& ours, log4cxx::helpers::Pool& pool) {
    try {
        if (kind == LayoutKind::HasNoLayout) {
            // Held through the append: the appender may read the line's thread at any point of it.
            const FormattingTurn turn(ours);
            if (!turn) {
                linesLost(appender, 1, "has no layout, and got lines of threads that had ended");
                return;
            }
            appender.doAppend(event, pool);
        } else {
            appender.doAppend(event, pool);
        }
    } catch (const std::exception& failure) {
        static_cast<void>(lineRefusedHere());
        linesLost(appender, 1, failureText(failure));
        return;
    }
    if (!lineRefusedHere()) {
        lineTaken(appender);
    }
    if (event->getLevel()->isGreaterOrEqual(log4cxx::Level::getWarn())) {
        try {
            writeOutBuffer(appender, pool);
        } catch (const std::exception& failure) {
            linesLost(appender, 1, failureText(failure));
        }
    }
}

/// An appender behind an asynchronous one, which that one's thread calls, and which fails without an exception: in
/// log4cxx 1.0.0 the first exception ends that thread, and with it every later line of all its appenders. It is
/// otherwise the appender it stands for, down to the casts.
class GuardedAppender final : public log4cxx::Appender {
public:
    GuardedAppender(log4cxx::AppenderPtr appender, std::shared_ptr<AsyncProgress> progress)
        : m_appender(std::move(appender)), m_progress(std::move(progress)) {
        lookAtLayout();
    }

    /// Shared by the guards behind one asynchronous appender.
    const std::shared_ptr<AsyncProgress>& progress() const { return m_progress; }

    /// Only the writer's thread looks, once a batch.
    void lookAtLayout() { m_kind = makeLayoutSafe(m_appender); }

    void doAppend(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override {
        // The host may log through log4cxx to the same asynchronous appender; its events are its own business.
        const auto* const ours = dynamic_cast<const LogEvent*>(event.get());
        if (ours == nullptr) {
            try {
                m_appender->doAppend(event, pool);
            } catch (const std::exception&) {
                // This line is lost to this appender alone, which takes the next one if it can.
            }
            return;
        }
        ours->beginBehind(*m_progress);
        appendOne(*m_appender, m_kind.load(std::memory_order_relaxed), event, *ours, pool);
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
    const log4cxx::AppenderPtr m_appender;
    const std::shared_ptr<AsyncProgress> m_progress;
    /// Written by the writer's thread, read by the asynchronous appender's.
    std::atomic<LayoutKind> m_kind{LayoutKind::HasNoLayout};
};

/// An appender that the writer has looked at in this batch, and what it found.
struct Seen {
    const log4cxx::Appender* appender;
    bool async;
    int behind;                              ///< appenders behind an asynchronous one
    std::shared_ptr<AsyncProgress> progress; ///< of an asynchronous one
    LayoutKind kind;                         ///< how any other formats
};

/// Only the writer's thread appends.
std::vector<Seen>& seenInThisBatch() {
    static auto* const seen = new std::vector<Seen>;
    return *seen;
}

// Made as the library loads, with the rest of the log.
[[maybe_unused]] const auto& seenMadeAtLoad = seenInThisBatch();

/// The appender that the writer's thread is inside now, or null.
std::atomic<const log4cxx::Appender*> inHand{nullptr};

/// Puts a guard in front of each appender behind `async` that has none, looks at the layouts of all of them, and
/// returns what it found. A line that its thread hands over while a guard goes in may reach that appender twice,
/// never not at all.
Seen guardAppendersBehind(const log4cxx::AppenderPtr& appender) {
    const auto async = log4cxx::cast<log4cxx::AsyncAppender>(appender);
    const log4cxx::AppenderList behind = async->getAllAppenders();
    std::shared_ptr<AsyncProgress> progress;
    for (const log4cxx::AppenderPtr& each : behind) {
        if (auto* const guard = dynamic_cast<GuardedAppender*>(each.get())) {
            progress = guard->progress();
        }
    }
    if (!progress) {
        progress = std::make_shared<AsyncProgress>();
    }
    for (const log4cxx::AppenderPtr& each : behind) {
        if (auto* const guard = dynamic_cast<GuardedAppender*>(each.get())) {
            guard->lookAtLayout();
        } else {
            async->addAppender(std::make_shared<GuardedAppender>(each, progress));
            async->removeAppender(each);
        }
    }
    return {appender.get(), true, static_cast<int>(behind.size()), std::move(progress), LayoutKind::NeedsNoThread};
}

/// What the writer knows of an appender in this batch, looked at on first sight.
const Seen& look(const log4cxx::AppenderPtr& appender) {
    std::vector<Seen>& seen = seenInThisBatch();
    if (const auto found = std::find_if(seen.begin(), seen.end(),
                                        [&appender](const Seen& noted) { return noted.appender == appender.get(); });
        found != seen.end()) {
        return *found;
    }
    if (appender->instanceof (log4cxx::AsyncAppender::getStaticClass())) {
        seen.push_back(guardAppendersBehind(appender));
    } else {
        seen.push_back({appender.get(), false, 0, nullptr, makeLayoutSafe(appender)});
    }
    return seen.back();
}

} // namespace

log4cxx::AppenderPtr unguarded(const log4cxx::AppenderPtr& appender) {
    const auto* const guard = dynamic_cast<const GuardedAppender*>(appender.get());
    return guard != nullptr ? guard->guarded() : appender;
}

void appendEverywhere(const log4cxx::Logger& logger, const log4cxx::spi::LoggingEventPtr& event,
                      log4cxx::helpers::Pool& pool) noexcept {
    const LogEvent& ours = LogEvent::of(event);
    const bool waitedFor = event->getLevel()->isGreaterOrEqual(log4cxx::Level::getWarn());
    bool appended = false;
    log4cxx::LoggerPtr parent;
    for (const log4cxx::Logger* at = &logger; at != nullptr; at = parent.get()) {
        for (const log4cxx::AppenderPtr& appender : at->getAllAppenders()) {
            appended = true;
            inHand.store(appender.get(), std::memory_order_relaxed);
            try {
                const Seen seen = look(appender); // a copy: a line logged inside may look at more
                if (seen.async) {
                    // It formats nothing itself: the appenders behind it do, on its thread, each through its guard.
                    ours.handOver(*seen.progress, seen.behind, waitedFor);
                    appender->doAppend(event, pool);
                    lineTaken(*appender);
                } else {
                    appendOne(*appender, seen.kind, event, ours, pool);
                }
            } catch (const std::exception& failure) {
                // A line that this appender cannot take must not cost another appender or line.
                linesLost(*appender, 1, failureText(failure));
            }
        }
        if (!at->getAdditivity()) {
            break;
        }
        parent = at->getParent();
    }
    inHand.store(nullptr, std::memory_order_relaxed);
    if (log4cxx::spi::LoggerRepository* const repository = logger.getLoggerRepository();
        !appended && repository != nullptr) {
        repository->emitNoAppenderWarning(&logger);
    }
}

const log4cxx::Appender* appenderInHand() noexcept {
    return inHand.load(std::memory_order_relaxed);
}

void beginBatch() noexcept {
    seenInThisBatch().clear();
    adoptParentsAppenders();
}

} // namespace utils
