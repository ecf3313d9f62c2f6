#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace boost::system {
class error_code;
} // namespace boost::system

namespace utils {

class Logger;

/// The bytes and packages counted under one name. Times are seconds since 1970.
struct TrafficCounter {
    std::int64_t lastReportTime = 0;
    double intervalBytes = 0;
    double totalBytes = 0;
    double intervalPackages = 0;
    double totalPackages = 0;

    void add(double bytes);

    /// The line that reports this counter, with the rates of the interval that ends at `now`.
    std::string reportLine(const std::string& name, std::int64_t now) const;
};

/// Counts traffic by name and logs a line for each name at DEBUG, once in every interval.
///
/// Thread-safe, and may be destroyed on any thread. The event loop must outlive it.
class CTrafficWatch {
public:
    static constexpr int kDefaultReportSeconds = 30;

    /// Never reports on its own when the interval is 0 or less. The logger may be null. The timer is made at the first
    /// count, so that a watch that has counted nothing has opened nothing on the loop.
    CTrafficWatch(int reportSeconds, boost::asio::io_context& loop, const Logger* logger);
    CTrafficWatch(const CTrafficWatch&) = delete;
    CTrafficWatch& operator=(const CTrafficWatch&) = delete;

    /// The process-wide watch, which reports to "PQStdFile" from a thread of its own and is never destroyed.
    static const std::shared_ptr<CTrafficWatch>& getInstance();

    /// Counts one package. Allocates only the first time it meets a name.
    void record(std::string_view name, double bytes);
    /// Counts one package under each name, in one go.
    void record(std::initializer_list<std::pair<std::string_view, double>> packages);

    /// Where a name's counter is, once it has been found. For one name of one watch, and for one thread at a time.
    class Place {
        friend class CTrafficWatch;
        TrafficCounter* m_counter = nullptr;
    };

    /// Counts one package as `record(name, bytes)` does, but looks the name up only the first time.
    void record(Place& place, std::string_view name, double bytes);

    /// What the timer does when it fires: unless it was cancelled, reports and starts the next interval.
    void report(const boost::system::error_code& error);

    void setLogger(const Logger* logger);

private:
    struct State;

    /// Shared only with a report that is running, which may thus finish after the watch is gone.
    std::shared_ptr<State> m_state;
};

using CTrafficWatchPtr = std::shared_ptr<CTrafficWatch>;

} // namespace utils
