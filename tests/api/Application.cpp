/*
 * Turns callbacks into lines of text and queues them for the test. `add` appends on the thread of
 * the callback, while the take methods remove from the front on the test's; one mutex guards the
 * queue and the reaction.
 */
#include "api/Application.h"

#include "utils/Gbk.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

namespace support {

void Application::react(std::function<void(const std::string&)> reaction) {
    const std::lock_guard lock(m_mutex);
    m_reaction = std::move(reaction);
}

std::vector<Report> Application::takeThrough(std::string_view prefix) {
    std::unique_lock lock(m_mutex);
    std::vector<Report> taken;
    while (taken.empty() || !taken.back().line.starts_with(prefix)) {
        // The deadline holds for each wait, not for the whole search, so every report that comes
        // in starts it afresh. Reports taken before a throw are gone from the queue and appear
        // only in the message.
        if (!m_added.wait_for(lock, kDeadline, [this] { return !m_reports.empty(); })) {
            throw std::runtime_error("no \"" + std::string(prefix) + "\" after " + testing::PrintToString(taken));
        }
        taken.push_back(std::move(m_reports.front()));
        m_reports.pop_front();
    }
    return taken;
}

std::vector<Report> Application::takeAll() {
    const std::lock_guard lock(m_mutex);
    std::vector<Report> taken(m_reports.begin(), m_reports.end());
    m_reports.clear();
    return taken;
}

void Application::describe(Report& report, const char* text) {
    // Empty text adds no blank either, so a success without a message ends in "ok". The pointer
    // must not be null.
    if (*text != '\0') {
        report.line += " " + utils::gbkToUtf8(text);
    }
}

void Application::describe(Report& report, int number) {
    report.line += " " + std::to_string(number);
}

void Application::describe(Report& report, const KvError& error) {
    error.isSuccess() ? describe(report, "ok") : describe(report, error.errorID());
    describe(report, error.errorMsg());
}

void Application::describe(Report& report, const kvi::COrderInfo* update) {
    report.line += " " + std::to_string(update->m_nID) + ":" + std::to_string(update->m_eStatus);
    report.data = *update;
}

void Application::add(const Report& report) {
    std::unique_lock lock(m_mutex);
    m_reports.push_back(report);
    m_added.notify_all();
    // Copied so that the reaction runs unlocked and may take reports or call `react` itself. A
    // waiting test can wake before the reaction has finished.
    const auto reaction = m_reaction;
    lock.unlock();
    if (reaction) {
        reaction(report.line);
    }
}

} // namespace support
