// The configuration reader, and all that the engine makes of its values.

#include "fuzz/Fuzzer.h"
#include "net/RPCEngine.h"
#include "utils/Configuration.h"
#include "utils/Strings.h"

// Feeds the input to a fresh configuration under both settings of `lowerCaseNames`, reads each
// listed key as a number and as a host with port, then hands the configuration to the engine.
// Results are dropped; crashes and escaping exceptions are what shows.
void fuzz::testOne(std::string_view input) {
    for (const bool lowerCaseNames : {false, true}) {
        const auto configuration = std::make_shared<utils::Configuration>("", lowerCaseNames);
        configuration->parse(input);
        for (const std::string& section : configuration->getSections()) {
            for (const std::string& key : configuration->getKeys(section)) {
                configuration->getInt(section, key, 0);
                std::string host;
                std::uint16_t port = 0;
                utils::parseHostPort(configuration->getString(section, key), host, port);
            }
        }
        net::RPCEngine::parseConfig(configuration);
    }
}
