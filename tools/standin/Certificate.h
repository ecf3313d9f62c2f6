#pragma once

#include <string>

namespace standin {

/// All in PEM.
struct Certificates {
    std::string authority; ///< what a client must trust
    std::string server;    ///< for 127.0.0.1 and localhost, signed by the authority
    std::string serverKey;
};

/// Makes a fresh authority and a server certificate under it, valid for a week. Throws `std::runtime_error`.
Certificates makeCertificates(const std::string& authorityName = "Stand-in authority");

} // namespace standin
