#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

/// A file of "[section]" headers and "key = value" lines.
///
/// "#" starts a comment anywhere in a line, and a line that makes no sense is skipped. Until the first header the
/// current section is "". A repeated key replaces the earlier one, and a repeated header starts its section afresh.
///
/// Thread-safe: during a reload each call sees either the old content or the new.
class Configuration {
public:
    /// Reads nothing yet. Double quotes around the path are dropped. `lowerCaseNames` makes sections and keys
    /// case-insensitive.
    Configuration(std::string_view path, bool lowerCaseNames);
    virtual ~Configuration() = default;
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    /// Reads the file, from now on the given one unless `path` is empty. A file that cannot be read counts
    /// as empty, so the result is always true.
    bool load(std::string_view path = {});

    /// Replaces the whole content. Always true.
    bool parse(std::string_view text);

    /// Empty when the key is absent.
    std::string getString(std::string_view section, std::string_view key) const;

    /// The default unless the whole value is a decimal number that fits.
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;

    /// In byte order, not in the order of the file.
    std::vector<std::string> getSections() const;
    std::vector<std::string> getKeys(std::string_view section) const;

private:
    using Section = std::map<std::string, std::string>;

    std::string fold(std::string_view name) const;

    const bool m_lowerCaseNames;
    mutable std::recursive_mutex m_mutex;
    std::string m_path;
    std::map<std::string, Section> m_sections;
};

using ConfigurationPtr = std::shared_ptr<Configuration>;

} // namespace utils
