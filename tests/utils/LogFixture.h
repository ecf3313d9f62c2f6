#pragma once

#include "support/Files.h"
#include "utils/LogFiles.h"
#include "utils/pqLog.h"

#include <filesystem>
#include <string>

namespace utils {

/// Sends "PQStdFile" and the root logger to a fresh file, as "LEVEL message" lines.
inline void logTo(const std::string& file, const std::string& level) {
    std::filesystem::remove(file);
    support::writeFile("test.log4cxx",
                       "log4j.logger.PQStdFile=" + level + ", fa1\nlog4j.appender.fa1.File=" + file + R"(
log4j.rootLogger=ERROR, fa1
log4j.additivity.PQStdFile=false
log4j.appender.fa1=org.apache.log4j.FileAppender
log4j.appender.fa1.Encoding=UTF-8
log4j.appender.fa1.layout=org.apache.log4j.PatternLayout
log4j.appender.fa1.layout.ConversionPattern=%p %m%n
)");
    configureLog("test.log4cxx", false);
}

/// The file, once every line logged so far has been written.
inline std::string readLog(const std::string& file) {
    flushLog();
    return support::readFile(file);
}

} // namespace utils
