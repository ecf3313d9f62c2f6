#include "records/Registration.h"

#include "records/Catalog.h"
#include "records/TypeRegistry.h"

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
            TypeRegistry::instance().registerEnumText(std::string(text.enumName), text.value, text.label);
        }
    }
}

/// All groups share one lock, since they fill the same registry. A group that failed is not tried again: its first
/// class would only be refused as a duplicate.
void runOnce(bool& started, void (*registerGroup)()) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (!std::exchange(started, true)) {
        registerGroup();
    }
}

} // namespace

void registerAllTypes() {
    registerCoreTypes();
    registerMarginCreditTypes();
    registerAllEnumTexts();
    registerExtTypes();
}

int registerCoreTypes() {
    static bool started = false;
    runOnce(started, [] { registerRecords(RecordSet::Core); });
    return 0;
}

void registerMarginCreditTypes() {
    static bool started = false;
    runOnce(started, [] { registerRecords(RecordSet::MarginCredit); });
}

void registerAllEnumTexts() {
    static bool started = false;
    runOnce(started, [] { registerEnumTexts(RecordSet::Core); });
}

int registerExtTypes() {
    static bool started = false;
    runOnce(started, [] {
        registerEnumTextsFtCombProductDirection();
        registerRecords(RecordSet::Futures);
    });
    return 0;
}

void registerEnumTextsFtCombProductDirection() {
    registerEnumTexts(RecordSet::Futures);
}

} // namespace pqservice
