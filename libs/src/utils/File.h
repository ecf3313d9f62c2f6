#pragma once

#include <string>
#include <string_view>

namespace utils {

/// Replaces `text` by the bytes of a file. Returns false, leaving `text` alone, when the file cannot be read.
bool readFile(const std::string& path, std::string& text);

/// Why a file gives nothing, as the system puts it ("No such file or directory", "Is a directory"); empty when it
/// can be read.
std::string whyUnreadable(const std::string& path);

/// A file that is written as it goes, unbuffered. Like every descriptor the library opens, it is close-on-exec, so that
/// no program the host starts inherits it.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file, or empties it. False if it cannot.
    bool open(const std::string& path);
    bool isOpen() const { return m_descriptor >= 0; }
    /// All the bytes, or as many as the file takes before it fails.
    void write(std::string_view bytes);

private:
    int m_descriptor = -1;
};

} // namespace utils
