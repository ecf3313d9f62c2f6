/*
 * Parses sectioned text into a map of maps and answers lookups from it. Loading reads the file and
 * hands its text to the parser, which rebuilds the map from nothing. Names are folded the same way
 * when stored and when looked up, so both sides agree on case. One mutex guards the path and the
 * map; it is recursive because load still holds it when parse takes it again.
 */
#include "utils/Configuration.h"

#include "utils/File.h"
#include "utils/Strings.h"

#include <algorithm>
#include <charconv>

namespace utils {
namespace {

/// Takes the next line off the text and returns it without its comment and the white space around it.
std::string_view takeLine(std::string_view& text) {
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    // The extra one drops the line break; a last line without a break has none to drop, hence the
    // min. "\r\n" gives one more, empty line, which the parser skips.
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    return trim(line.substr(0, line.find('#')));
}

template <class Map>
std::vector<std::string> namesIn(const Map& map) {
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& entry : map) {
        names.push_back(entry.first);
    }
    return names;
}

} // namespace

Configuration::Configuration(std::string_view path, bool lowerCaseNames)
    : m_lowerCaseNames(lowerCaseNames), m_path(stripQuotes(path)) {}

bool Configuration::load(std::string_view path) {
    const std::lock_guard lock(m_mutex);
    if (!path.empty()) {
        m_path = stripQuotes(path);
    }
    std::string text;
    // After a failed read the text is still empty, so parsing it drops whatever an earlier load
    // had stored.
    readFile(m_path, text);
    return parse(text);
}

bool Configuration::parse(std::string_view text) {
    const std::lock_guard lock(m_mutex);
    m_sections.clear();
    std::string section;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        // The two brackets are different characters, so a match has at least two and the size
        // minus 2 cannot wrap.
        if (line.starts_with('[') && line.ends_with(']')) {
            section = fold(trim(line.substr(1, line.size() - 2)));
            // Also creates the section, so a header without keys is still listed.
            m_sections[section].clear();
        } else if (const std::size_t equals = line.find('='); equals != 0 && equals != std::string_view::npos) {
            // Only the first "=" splits: "a=b=c" stores "b=c" under "a".
            m_sections[section][fold(trim(line.substr(0, equals)))] = trim(line.substr(equals + 1));
        }
    }
    return true;
}

std::string Configuration::getString(std::string_view section, std::string_view key) const {
    const std::lock_guard lock(m_mutex);
    const auto keys = m_sections.find(fold(trim(section)));
    if (keys == m_sections.end()) {
        return {};
    }
    const auto entry = keys->second.find(fold(trim(key)));
    return entry != keys->second.end() ? entry->second : std::string();
}

int Configuration::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::string text = getString(section, key);
    const char* const end = text.data() + text.size();
    // from_chars takes a minus sign but no plus sign.
    const bool hasPlus = text.starts_with('+') && !text.starts_with("+-");
    int value = 0;
    // Parsing must reach the end: "+12" gives 12, while "12x", "+-5" and an empty text give the
    // default.
    const auto [stop, error] = std::from_chars(text.data() + (hasPlus ? 1 : 0), end, value);
    return error == std::errc() && stop == end ? value : defaultValue;
}

std::vector<std::string> Configuration::getSections() const {
    const std::lock_guard lock(m_mutex);
    return namesIn(m_sections);
}

std::vector<std::string> Configuration::getKeys(std::string_view section) const {
    const std::lock_guard lock(m_mutex);
    const auto keys = m_sections.find(fold(section));
    return keys != m_sections.end() ? namesIn(keys->second) : std::vector<std::string>();
}

std::string Configuration::fold(std::string_view name) const {
    return m_lowerCaseNames ? toLower(name) : std::string(name);
}

} // namespace utils
