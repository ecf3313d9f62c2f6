// kv-standin AUTHORITY_FILE
//
// Makes a certificate, writes the authority that a client must trust to the file, prints the address it listens on, and
// serves until its standard input ends.

#include "standin/TradingDesk.h"

#include <fstream>
#include <iostream>
#include <limits>

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::cerr << "usage: kv-standin AUTHORITY_FILE\n";
        return 2;
    }
    const standin::Certificates certificates = standin::makeCertificates();
    if (!(std::ofstream(argv[1]) << certificates.authority << std::flush)) {
        std::cerr << "kv-standin: cannot write " << argv[1] << '\n';
        return 1;
    }

    standin::TradingDesk desk;
    const standin::Server server(certificates, [&desk](const standin::Call& call) { desk.serve(call); });
    std::cout << server.address() << std::endl;
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    return 0;
} catch (const std::exception& failure) {
    std::cerr << "kv-standin: " << failure.what() << '\n';
    return 1;
}
