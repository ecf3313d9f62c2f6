#include "records/IData.h"

#include "records/Forms.h"
#include "records/TypeInfo.h"
#include "utils/Pool.h"

#include <algorithm>
#include <ostream>
#include <streambuf>

namespace pqservice {
namespace {

/// Appends whatever is streamed to the string it is aimed at.
class Appender : public std::streambuf {
protected:
    int_type overflow(int_type character) override {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            m_text->push_back(traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        m_text->append(text, static_cast<std::size_t>(size));
        return size;
    }

    std::string* m_text = nullptr;
};

/// A stream for key texts. Setting one up takes a look at the global locale and its facets, which costs more than
/// writing a whole key, so the streams are kept and lent out.
class KeyStream : private Appender, public std::ostream {
public:
    KeyStream() : std::ostream(static_cast<Appender*>(this)) {}

    /// From here on the stream appends to `text`, whatever became of its last use.
    void aimAt(std::string& text) {
        m_text = &text;
        clear();
    }
};

/// Never destroyed, so that a host's static destructor may still ask for a key.
utils::Pool<KeyStream>& keyStreams() {
    static auto* const instance = new utils::Pool<KeyStream>;
    return *instance;
}

// Made while the library loads: a fork that caught a thread halfway through would leave the child waiting forever.
[[maybe_unused]] const auto& keyStreamsMadeAtLoad = keyStreams();

} // namespace

void IData::appendFields(bson::BSONObjBuilder& builder) const {
    appendFieldsByName(*this, builder);
}

bson::BSONObj IData::toBson() const {
    bson::BSONObjBuilder builder;
    appendTypeAndFields(Form::ByName, *this, builder);
    return builder.obj();
}

int IData::fieldOffset(int fieldId) const {
    return getTypeInfo().fieldById(fieldId).m_nOffset;
}

bool IData::equals(const IData* other) const {
    const TypeInfo& type = getTypeInfo();
    return other != nullptr && other->getTypeInfo().m_nTypeId == type.m_nTypeId &&
           std::all_of(type.m_vFieldList.begin(), type.m_vFieldList.end(),
                       [&](const FieldInfo& field) { return field.m_parser->isEqual(*this, *other); });
}

std::ostream& IData::writeText(std::ostream& out) const {
    return out;
}

std::string IData::keyString() const {
    const utils::Pool<KeyStream>::Lease stream(keyStreams());
    std::string text;
    stream->aimAt(text);
    writeKey(*stream);
    return text;
}

} // namespace pqservice
