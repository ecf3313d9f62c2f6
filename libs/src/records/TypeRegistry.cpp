/*
 * Keeps the factories and descriptors by type id and the enumerations' texts by name, and creates
 * records from BSON objects. Reading an object takes two choices: the type element's value selects
 * the factory, and its key selects the form in which the members are read.
 */
#include "records/TypeRegistry.h"

#include "records/Forms.h"
#include "records/TypeCreator.h"

#include <utility>

namespace pqservice {
namespace {

bool isTypeElement(const bson::BSONElement& element) {
    return element.fieldName() == kCompactTypeKey || element.fieldName() == kByNameTypeKey;
}

bson::BSONElement findTypeElement(const bson::BSONObj& object) {
    for (const bson::BSONElement element : object) {
        if (isTypeElement(element)) {
            return element;
        }
    }
    // A default element is an end-of-object one, which the caller recognises by `eoo()`.
    return {};
}

} // namespace

TypeRegistry& TypeRegistry::instance() {
    static auto* const registry = new TypeRegistry;
    return *registry;
}

void TypeRegistry::registerType(const TypeInfo& type, std::shared_ptr<const IDataCreator> creator) {
    // Checking one map is enough, as both are filled together here.
    if (m_mapCreators.contains(type.m_nTypeId)) {
        throw std::string("type duplicate");
    }
    m_mapCreators[type.m_nTypeId] = std::move(creator);
    m_mapTypeInfos.emplace(type.m_nTypeId, std::cref(type));
}

void TypeRegistry::registerEnumText(std::string_view enumName, int value, std::string_view label) {
    // Only a change of enumeration costs a lookup. The iterator can be kept because insertions
    // into a map leave its iterators valid.
    if (m_lastEnumTexts == m_mapEnumTexts.end() || m_lastEnumTexts->first != enumName) {
        m_lastEnumTexts = m_mapEnumTexts.try_emplace(enumName).first;
    }
    m_lastEnumTexts->second.insert_or_assign(value, Variants<std::string_view>(label));
}

IDataPtr TypeRegistry::createFromBson(const bson::BSONObj& object) const {
    // A type element that does not lead the object stays among the members, where the reader meets it again.
    bson::BSONObjIterator members(object);
    // A leading type element is stepped over, so that reading starts at the member after it.
    // Otherwise the iterator stays at the object's first element.
    const bson::BSONElement typeElement = isTypeElement(*members) ? members.next() : findTypeElement(object);
    const int typeId = typeElement.numberInt();
    const auto found = m_mapCreators.find(typeId);
    // A missing type element is refused by the `eoo()` test, whatever number was read from it.
    if (typeElement.eoo() || typeId < 0 || found == m_mapCreators.end()) {
        return nullptr;
    }
    const IDataCreator& creator = *found->second;
    return typeElement.fieldName() == kCompactTypeKey ? creator.createCompact(members) : creator.createByName(members);
}

} // namespace pqservice
