#pragma once

// Vectors and maps to and from BSON arrays. A map travels as one array in which keys and values alternate.

#include "records/Values.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pqservice {

/// An array of the entries, each appended by `appendEntry(name, builder, entry)`.
template <class Entry>
void appendEntries(std::string_view name, bson::BSONObjBuilder& builder, const std::vector<Entry>& entries,
                   auto appendEntry) {
    builder.appendArray(name, [&](bson::BSONObjBuilder& array) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            appendEntry(bson::IndexName(index), array, entries[index]);
        }
    });
}

template <class Entry>
void appendEntries(std::string_view name, bson::BSONObjBuilder& builder, const std::map<std::string, Entry>& entries,
                   auto appendEntry) {
    builder.appendArray(name, [&](bson::BSONObjBuilder& array) {
        std::size_t index = 0;
        for (const auto& [key, entry] : entries) {
            array.append(bson::IndexName(index++), key);
            appendEntry(bson::IndexName(index++), array, entry);
        }
    });
}

template <class Entry>
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const std::vector<Entry>& entries) {
    appendEntries(name, builder, entries, [](std::string_view index, bson::BSONObjBuilder& array, const Entry& entry) {
        appendValue(index, array, entry);
    });
}

template <class Entry>
void appendValue(std::string_view name, bson::BSONObjBuilder& builder, const std::map<std::string, Entry>& entries) {
    appendEntries(name, builder, entries, [](std::string_view index, bson::BSONObjBuilder& array, const Entry& entry) {
        appendValue(index, array, entry);
    });
}

/// An array's elements, each at the index that its name gives; a gap holds the absent element. Throws
/// `bson::assertion` for a name that is no index, or an index out of all proportion to the array.
std::vector<bson::BSONElement> arrayElements(const bson::BSONObj& array);

/// Gives the vector the array's length and reads each element over the entry at its index. Anything but an array
/// leaves the vector alone.
template <class Entry>
void readValue(const bson::BSONElement& element, std::vector<Entry>& entries) {
    if (element.type() != bson::BSONType::Array) {
        return;
    }
    const std::vector<bson::BSONElement> items = arrayElements(element.embeddedObject());
    entries.resize(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        readValue(items[index], entries[index]);
    }
}

/// Adds the array's pairs to the map; a key that is there already keeps its value. A key that is not a text stands for
/// the key before it, and a last key without a value is dropped. Anything but an array leaves the map alone.
template <class Entry>
void readValue(const bson::BSONElement& element, std::map<std::string, Entry>& entries) {
    if (element.type() != bson::BSONType::Array) {
        return;
    }
    const std::vector<bson::BSONElement> items = arrayElements(element.embeddedObject());
    std::string key;
    for (std::size_t index = 0; index + 1 < items.size(); index += 2) {
        Entry entry{};
        readValue(items[index], key);
        readValue(items[index + 1], entry);
        entries.try_emplace(key, std::move(entry));
    }
}

} // namespace pqservice
