// kv-standin [--port PORT] [--keep CERTIFICATES_FILE] AUTHORITY_FILE
//
// Listens, then writes the authority that a client must trust to AUTHORITY_FILE, prints the address it listens on, and
// serves until its standard input ends. A start that cannot listen leaves AUTHORITY_FILE as it was, so that the
// clients of a stand-in that still serves from it go on trusting that one. It makes a new authority at every start,
// unless --keep names a file: the first start writes its certificates there, readable by its owner alone since it holds
// the server's key, and later ones read them back, so that a client which trusts the authority of one start trusts the
// next, and can reconnect across a restart on the same --port.

#include "standin/TradingDesk.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUsage = "usage: kv-standin [--port PORT] [--keep CERTIFICATES_FILE] AUTHORITY_FILE\n";

struct Options {
    std::uint16_t port = 0;
    std::string kept;
    std::string authorityFile;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.port);
            if (error != std::errc() || end != text.data() + text.size() || options.port == 0) {
                return std::nullopt;
            }
        } else if (argument == "--keep" && i + 1 < argc) {
            options.kept = argv[++i];
        } else if (options.authorityFile.empty() && !argument.starts_with("--")) {
            options.authorityFile = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.authorityFile.empty()) {
        return std::nullopt;
    }
    return options;
}

/// The PEM blocks of a file, in order.
std::vector<std::string> pemBlocks(const std::string& text) {
    constexpr std::string_view kEnd = "-----END ";
    std::vector<std::string> blocks;
    for (std::size_t begin = text.find("-----BEGIN "); begin != std::string::npos;
         begin = text.find("-----BEGIN ", begin)) {
        const std::size_t end = text.find("-----\n", text.find(kEnd, begin));
        if (end == std::string::npos) {
            break;
        }
        blocks.push_back(text.substr(begin, end + 6 - begin));
        begin = end;
    }
    return blocks;
}

/// Writes a new file that only its owner may read, as a private key needs: it never exists with wider rights.
void writePrivately(const std::string& path, const std::string& text) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = file >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        written = wrote > 0;
        done += written ? static_cast<std::size_t>(wrote) : 0;
    }
    if (file >= 0 && ::close(file) != 0) {
        written = false;
    }
    if (!written) {
        throw std::runtime_error("cannot write " + path);
    }
}

/// The kept certificates: the authority, the server's certificate and its key, one after the other.
standin::Certificates certificatesOf(const Options& options) {
    if (options.kept.empty()) {
        return standin::makeCertificates();
    }
    if (std::ifstream file(options.kept); file) {
        std::ostringstream text;
        text << file.rdbuf();
        std::vector<std::string> blocks = pemBlocks(text.str());
        if (blocks.size() != 3) {
            throw std::runtime_error("cannot read the certificates in " + options.kept);
        }
        return {std::move(blocks[0]), std::move(blocks[1]), std::move(blocks[2])};
    }
    standin::Certificates made = standin::makeCertificates();
    writePrivately(options.kept, made.authority + made.server + made.serverKey);
    return made;
}

} // namespace

int main(int argc, char** argv) try {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    const standin::Certificates certificates = certificatesOf(*options);
    standin::TradingDesk desk;
    const standin::Server server(
        certificates, [&desk](const standin::Call& call) { desk.serve(call); }, options->port);
    if (!(std::ofstream(options->authorityFile) << certificates.authority << std::flush)) {
        std::cerr << "kv-standin: cannot write " << options->authorityFile << '\n';
        return 1;
    }
    std::cout << server.address() << std::endl;
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    return 0;
} catch (const std::exception& failure) {
    std::cerr << "kv-standin: " << failure.what() << '\n';
    return 1;
}
