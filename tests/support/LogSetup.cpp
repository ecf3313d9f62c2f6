#include "support/LogSetup.h"

#include "support/Files.h"

#include <array>
#include <sstream>
#include <stdexcept>
#include <string>

#include <log4cxx/helpers/class.h>

namespace support {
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

void writeLogSetup(const std::filesystem::path& path, std::string_view properties) {
    writeFile(path, properties);
    std::istringstream lines{std::string(properties)};
    for (std::string line; std::getline(lines, line);) {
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
            throw std::runtime_error("log4cxx has no class " + className + ", which " + path.string() + " names");
        }
    }
}

} // namespace support
