#pragma once

// The dialogue that the stream fuzzer breaks into, shared with the maker of its seeds.

#include "KvTraderApi.h"

#include <functional>
#include <string>
#include <vector>

namespace fuzz {

/// The id of the request whose answers the fuzzer forges.
inline constexpr int kRequestId = 7;

/// A request, and what a sound server sends for it after `loginTraffic`.
struct Scene {
    std::function<void(kvi::KvTraderApi&)> request;
    std::string traffic;
};

/// An input's first byte picks the scene, and its second says where the rest is cut into two reads.
const std::vector<Scene>& scenes();

/// Answers the first `userLogin` of a connection, for the user "u" with a credit account.
const std::string& loginTraffic();

} // namespace fuzz
