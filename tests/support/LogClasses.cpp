// Says which classes a log4cxx properties file names that log4cxx does not have: their names on the standard output
// stream, and exit status 1 when there is one. A process of its own, since log4cxx's table of classes takes no lock,
// and a test's own loads look classes up at the same time.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <log4cxx/helpers/class.h>

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

/// Whether the key's value is a class name: "<prefix>appender.NAME" and its layout, policies, filters and error
/// handler.
bool namesAClass(std::string_view key) {
    for (const std::string_view prefix : {"log4j.appender.", "log4cxx.appender."}) {
        if (!key.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = key.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            return true;
        }
        const std::string_view option = rest.substr(dot + 1);
        constexpr std::array<std::string_view, 4> kClassOptions{"layout", "rollingPolicy", "triggeringPolicy",
                                                                "errorhandler"};
        for (const std::string_view classOption : kClassOptions) {
            if (option == classOption) {
                return true;
            }
        }
        return option.starts_with("filter.") && option.find('.', 7) == std::string_view::npos;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <properties file>\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    int unknown = 0;
    for (std::string line; std::getline(file, line);) {
        const std::string_view text = trimmed(line);
        const std::size_t equals = text.find('=');
        if (text.empty() || text.front() == '#' || text.front() == '!' || equals == std::string_view::npos ||
            !namesAClass(trimmed(text.substr(0, equals)))) {
            continue;
        }
        const std::string className(trimmed(text.substr(equals + 1)));
        try {
            static_cast<void>(log4cxx::helpers::Class::forName(className));
        } catch (const std::exception&) {
            std::printf("%s\n", className.c_str());
            ++unknown;
        }
    }
    return unknown == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
