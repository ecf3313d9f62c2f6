#pragma once

#include <limits>

namespace pqservice {

/// What a number holds when it carries no value.
/// @{
inline constexpr int kUnsetInt = std::numeric_limits<int>::max();
inline constexpr double kUnsetDouble = std::numeric_limits<double>::max();
/// @}

} // namespace pqservice
