#include "log/LogLayouts.h"

#include "log/LogEvent.h"
#include "log/LogLosses.h"
#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/pattern/loggingeventpatternconverter.h>
#include <log4cxx/pattern/threadpatternconverter.h>
#include <log4cxx/pattern/threadusernamepatternconverter.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/private/appenderskeleton_priv.h>
#include <log4cxx/simplelayout.h>

namespace utils {
namespace {

thread_local bool refusedHere = false;

/// The lock that log4cxx holds while an appender appends, which is not otherwise in reach.
struct AppenderLock : log4cxx::AppenderSkeleton {
    static std::recursive_mutex& of(log4cxx::AppenderSkeleton& appender) {
        return (appender.*&AppenderLock::m_priv)->mutex;
    }
};

/// Prints one of a thread's names: from the line where it is one of the library's, from log4cxx's record otherwise.
template <bool userName>
class KeptThreadName final : public log4cxx::pattern::LoggingEventPatternConverter {
public:
    KeptThreadName()
        : LoggingEventPatternConverter(userName ? LOG4CXX_STR("Thread Name") : LOG4CXX_STR("Thread"),
                                       LOG4CXX_STR("thread")) {}

    using LoggingEventPatternConverter::format;

    void format(const log4cxx::spi::LoggingEventPtr& event, log4cxx::LogString& toAppendTo,
                log4cxx::helpers::Pool& /*pool*/) const override {
        if (const auto* const ours = dynamic_cast<const LogEvent*>(event.get())) {
            toAppendTo.append(userName ? ours->threadUserName() : ours->threadName());
        } else {
            toAppendTo.append(userName ? event->getThreadUserName() : event->getThreadName());
        }
    }
};

/// A `PatternLayout` whose thread converters print the names that the library's lines keep.
class KeptNamesPatternLayout final : public log4cxx::PatternLayout {
public:
    /// Whether the pattern, once activated, asked for a thread's name.
    bool showsThread() const { return m_showsThread; }

protected:
    log4cxx::pattern::PatternMap getFormatSpecifiers() override {
        log4cxx::pattern::PatternMap specifiers = PatternLayout::getFormatSpecifiers();
        for (auto& [key, make] : specifiers) {
            log4cxx::pattern::PatternConverterPtr made;
            try {
                made = make({});
            } catch (const std::exception&) {
                continue; // one that needs options, which no thread converter does
            }
            if (dynamic_cast<const log4cxx::pattern::ThreadPatternConverter*>(made.get()) != nullptr) {
                make = [this](const std::vector<log4cxx::LogString>&) {
                    m_showsThread = true;
                    return std::make_shared<KeptThreadName<false>>();
                };
            } else if (dynamic_cast<const log4cxx::pattern::ThreadUsernamePatternConverter*>(made.get()) != nullptr) {
                make = [this](const std::vector<log4cxx::LogString>&) {
                    m_showsThread = true;
                    return std::make_shared<KeptThreadName<true>>();
                };
            }
        }
        return specifiers;
    }

private:
    bool m_showsThread = false;
};

class TurnTakingLayout;

/// The layouts that read a line's thread, which the threads that log format their lines with as they log them.
struct Readers {
    ForkSafeMutex mutex; ///< held while they format a line, in memory
    std::vector<TurnTakingLayout*> layouts;
    std::atomic<std::size_t> count{0};
    std::uint64_t made = 0;
};

Readers& readers() {
    static auto* const instance = new Readers;
    return *instance;
}

// Made as the library loads, with the rest of the log.
[[maybe_unused]] const Readers& readersMadeAtLoad = readers();

/// In front of a layout that may read a line's thread. A line of the library's is printed from the text that its
/// thread made as it logged it, or else formatted in a turn while its thread lives; one that its turn is refused is
/// counted as lost to its appender. Otherwise the layout it stands for.
class TurnTakingLayout final : public log4cxx::Layout {
public:
    TurnTakingLayout(log4cxx::LayoutPtr layout, const log4cxx::Appender& appender)
        : m_layout(std::move(layout)), m_appender(appender) {
        Readers& all = readers();
        const std::lock_guard lock(all.mutex);
        m_number = ++all.made;
        all.layouts.push_back(this);
        all.count.store(all.layouts.size(), std::memory_order_release);
    }

    ~TurnTakingLayout() override {
        Readers& all = readers();
        const std::lock_guard lock(all.mutex);
        std::erase(all.layouts, this);
        all.count.store(all.layouts.size(), std::memory_order_release);
    }

    TurnTakingLayout(const TurnTakingLayout&) = delete;
    TurnTakingLayout& operator=(const TurnTakingLayout&) = delete;

    /// On the thread that logs, with the readers' lock held.
    void formatEarly(LogEvent& event, const log4cxx::spi::LoggingEventPtr& pointer) {
        log4cxx::LogString text;
        log4cxx::helpers::Pool pool;
        {
            const std::lock_guard lock(m_formatting);
            m_layout->format(text, pointer, pool);
        }
        event.keepText(m_number, std::move(text));
    }

    void format(log4cxx::LogString& output, const log4cxx::spi::LoggingEventPtr& event,
                log4cxx::helpers::Pool& pool) const override {
        const auto* const ours = dynamic_cast<const LogEvent*>(event.get());
        if (ours == nullptr) {
            const std::lock_guard lock(m_formatting);
            m_layout->format(output, event, pool);
            return;
        }
        if (const log4cxx::LogString* const text = ours->textOf(m_number)) {
            output.append(*text);
            return;
        }
        if (const FormattingTurn turn(*ours); turn) {
            const std::lock_guard lock(m_formatting);
            m_layout->format(output, event, pool);
            return;
        }
        refusedHere = true;
        linesLost(m_appender, 1,
                  "formats lines with a layout that reads the thread of each, and got some of threads "
                  "that had ended");
    }

    log4cxx::LogString getContentType() const override { return m_layout->getContentType(); }
    void appendHeader(log4cxx::LogString& output, log4cxx::helpers::Pool& pool) override {
        m_layout->appendHeader(output, pool);
    }
    void appendFooter(log4cxx::LogString& output, log4cxx::helpers::Pool& pool) override {
        m_layout->appendFooter(output, pool);
    }
    bool ignoresThrowable() const override { return m_layout->ignoresThrowable(); }
    void activateOptions(log4cxx::helpers::Pool& pool) override { m_layout->activateOptions(pool); }
    void setOption(const log4cxx::LogString& option, const log4cxx::LogString& value) override {
        m_layout->setOption(option, value);
    }
    const log4cxx::helpers::Class& getClass() const override { return m_layout->getClass(); }
    bool instanceof (const log4cxx::helpers::Class& type) const override { return m_layout->instanceof (type); }
    const void* cast(const log4cxx::helpers::Class& type) const override { return m_layout->cast(type); }

private:
    const log4cxx::LayoutPtr m_layout;
    const log4cxx::Appender& m_appender; ///< which owns this layout
    std::uint64_t m_number = 0;          ///< which texts of a line are this layout's
    /// log4cxx formats under the appender's lock, which the threads that log do not take.
    mutable ForkSafeMutex m_formatting;
};

/// The layout to put in place of `layout`, or null where it may stay.
log4cxx::LayoutPtr saferLayout(const log4cxx::LayoutPtr& layout, const log4cxx::Appender& appender) {
    const log4cxx::Layout& current = *layout;
    if (typeid(current) == typeid(KeptNamesPatternLayout) || typeid(current) == typeid(TurnTakingLayout) ||
        typeid(current) == typeid(log4cxx::SimpleLayout)) {
        return nullptr;
    }
    if (typeid(current) == typeid(log4cxx::PatternLayout)) {
        auto kept = std::make_shared<KeptNamesPatternLayout>();
        kept->setConversionPattern(log4cxx::cast<log4cxx::PatternLayout>(layout)->getConversionPattern());
        log4cxx::helpers::Pool pool;
        kept->activateOptions(pool);
        return kept->showsThread() ? kept : nullptr;
    }
    return std::make_shared<TurnTakingLayout>(layout, appender);
}

} // namespace

LayoutKind makeLayoutSafe(const log4cxx::AppenderPtr& appender) noexcept {
    try {
        const log4cxx::LayoutPtr layout = appender->getLayout();
        if (!layout) {
            return LayoutKind::HasNoLayout;
        }
        if (log4cxx::LayoutPtr safer = saferLayout(layout, *appender)) {
            // log4cxx sets a layout without a lock, and formats with it under the appender's own.
            if (auto* const skeleton = dynamic_cast<log4cxx::AppenderSkeleton*>(appender.get())) {
                const std::lock_guard lock(AppenderLock::of(*skeleton));
                appender->setLayout(std::move(safer));
            } else {
                appender->setLayout(std::move(safer));
            }
        }
        const log4cxx::LayoutPtr now = appender->getLayout();
        const log4cxx::Layout& inUse = *now;
        return typeid(inUse) == typeid(TurnTakingLayout) ? LayoutKind::TurnsEndedThreadsDown
                                                         : LayoutKind::NeedsNoThread;
    } catch (const std::exception&) {
        return LayoutKind::HasNoLayout; // the safe way to treat what could not be looked at
    }
}

void formatForLayoutsThatReadTheThread(LogEvent& event) noexcept {
    Readers& all = readers();
    if (all.count.load(std::memory_order_acquire) == 0) {
        return;
    }
    try {
        // A pointer that owns nothing, for the layouts' signature: the caller owns the event.
        const log4cxx::spi::LoggingEventPtr pointer(std::shared_ptr<void>(), &event);
        const std::lock_guard lock(all.mutex);
        for (TurnTakingLayout* const layout : all.layouts) {
            layout->formatEarly(event, pointer);
        }
    } catch (const std::exception&) {
        // A line without an early text is formatted in a turn, or lost.
    }
}

bool lineRefusedHere() noexcept {
    return std::exchange(refusedHere, false);
}

} // namespace utils
