#include "records/Registration.h"

#include "records/Catalog.h"
#include "records/TypeRegistry.h"
#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace pqservice {
namespace {

enum class RecordSet { Core, Futures, MarginCredit };

constexpr int kFirstFuturesTypeId = 7101;
constexpr int kFirstMarginCreditTypeId = 13901;
constexpr std::string_view kFuturesEnumName = "pqservice::EFtCombProductDirection";

RecordSet setOf(const RecordEntry& record) {
    if (record.typeId >= kFirstMarginCreditTypeId) {
        return RecordSet::MarginCredit;
    }
    return record.typeId >= kFirstFuturesTypeId ? RecordSet::Futures : RecordSet::Core;
}

RecordSet setOf(const EnumTextEntry& text) {
    return text.enumName == kFuturesEnumName ? RecordSet::Futures : RecordSet::Core;
}

void registerRecords(RecordSet set) {
    for (const RecordEntry& record : recordCatalog()) {
        if (setOf(record) == set) {
            record.registerTypeInfo();
        }
    }
}

void registerEnumTexts(RecordSet set) {
    for (const EnumTextEntry& text : enumTextCatalog()) {
        if (setOf(text) == set) {
            TypeRegistry::instance().registerEnumText(text.enumName, text.value, text.label);
        }
    }
}

/// Whether a group's registration has been asked for, and whether it has ended.
struct Once {
    bool started = false;
    std::atomic<bool> ended = false;
};

/// All groups share one lock, since they fill the same registry. A group that failed is not tried again: its first
/// class would only be refused as a duplicate.
///
/// The lock is taken only until a group has ended, which in the shared library is while it loads: a later start that
/// took it could be caught by a fork, and the child would wait for it forever.
void runOnce(Once& once, void (*registerGroup)()) {
    if (once.ended.load(std::memory_order_acquire)) {
        return;
    }
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    utils::inForkWindow(utils::ForkWindow::Registration);
    if (std::exchange(once.started, true)) {
        return;
    }
    struct End {
        Once& once;
        ~End() { once.ended.store(true, std::memory_order_release); }
    } const end{once};
    registerGroup();
}

} // namespace

void registerAllTypes() {
    registerCoreTypes();
    registerMarginCreditTypes();
    registerAllEnumTexts();
    registerExtTypes();
}

int registerCoreTypes() {
    constinit static Once once;
    runOnce(once, [] { registerRecords(RecordSet::Core); });
    return 0;
}

void registerMarginCreditTypes() {
    constinit static Once once;
    runOnce(once, [] { registerRecords(RecordSet::MarginCredit); });
}

void registerAllEnumTexts() {
    constinit static Once once;
    runOnce(once, [] { registerEnumTexts(RecordSet::Core); });
}

int registerExtTypes() {
    constinit static Once once;
    runOnce(once, [] {
        registerEnumTextsFtCombProductDirection();
        registerRecords(RecordSet::Futures);
    });
    return 0;
}

void registerEnumTextsFtCombProductDirection() {
    registerEnumTexts(RecordSet::Futures);
}

} // namespace pqservice
