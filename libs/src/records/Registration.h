#pragma once

// Filling the type registry. Each group is registered once per process, however often and from however many threads it
// is asked for, and is complete when its function returns. Records may be read and written once all groups are.

namespace pqservice {

/// The four groups below, in their order. The later ones derive from classes of the first.
void registerAllTypes();

/// The main set, type ids from 501 on. Always returns 0.
int registerCoreTypes();

/// The margin-credit set, type ids from 13901 on.
void registerMarginCreditTypes();

/// The texts of every enumeration but that of the futures set.
void registerAllEnumTexts();

/// The futures set, type ids from 7101 on, and the texts of its enumeration. Always returns 0.
int registerExtTypes();

/// A step of `registerExtTypes`, without a guard of its own.
void registerEnumTextsFtCombProductDirection();

} // namespace pqservice
