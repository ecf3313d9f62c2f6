#pragma once

#include "utils/ForkSafeMutex.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace utils {

/// Objects that are costly to set up, lent out one at a time and kept when given back. Any thread, and a forked child
/// too: the lock is held for a moment only, and never across a fork.
template <class T>
class Pool {
public:
    /// Borrows an idle object, or a new one when all are out; gives it back when it ends.
    class Lease {
    public:
        explicit Lease(Pool& pool) : m_pool(&pool), m_object(pool.take()) {}
        ~Lease() { m_pool->giveBack(std::move(m_object)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        T& operator*() const { return *m_object; }
        T* operator->() const { return m_object.get(); }

    private:
        Pool* m_pool;
        std::unique_ptr<T> m_object;
    };

private:
    std::unique_ptr<T> take() {
        const std::lock_guard lock(m_mutex);
        if (m_idle.empty()) {
            m_idle.reserve(++m_created); // so that giving the object back cannot fail
            return std::make_unique<T>();
        }
        std::unique_ptr<T> object = std::move(m_idle.back());
        m_idle.pop_back();
        return object;
    }

    void giveBack(std::unique_ptr<T> object) noexcept {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(object));
    }

    ForkSafeMutex m_mutex;
    std::vector<std::unique_ptr<T>> m_idle;
    std::size_t m_created = 0;
};

} // namespace utils
