#pragma once

#include "records/IData.h"

#include <random>

namespace standin {

/// A record of that class with a random value in every number and text, and likewise in the records it points to. Texts
/// have 4 to 20 characters; containers stay empty. The classes must be registered.
pqservice::IDataPtr filledRecord(int typeId, std::minstd_rand& random);

} // namespace standin
