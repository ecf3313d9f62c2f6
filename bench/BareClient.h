#pragma once

#include "bench/Answers.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace bench {

/// The floor under the library: the least a client must do to get a request to the server and learn of its answer. It
/// uses none of the library's code and builds no document. It inflates each compressed answer but reads none.
class BareClient {
public:
    BareClient(std::uint16_t port, const char* authorityFile);
    ~BareClient();

    /// Deflates the body on the calling thread and hands it to the network thread. For one thread.
    void send(std::string_view body);

    Answers answers;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace bench
