#pragma once

#include <cstring>
#include <new>

namespace support {

/// A struct constructed over bytes that are anything but zero, so that a member the constructor skips shows.
template <class Struct>
class Dirty {
public:
    Dirty() {
        std::memset(m_storage, 0xA5, sizeof m_storage);
        m_value = new (m_storage) Struct;
    }
    ~Dirty() { m_value->~Struct(); }
    Dirty(const Dirty&) = delete;
    Dirty& operator=(const Dirty&) = delete;

    const Struct& operator*() const { return *m_value; }
    const Struct* operator->() const { return m_value; }

private:
    alignas(Struct) unsigned char m_storage[sizeof(Struct)];
    Struct* m_value;
};

} // namespace support
