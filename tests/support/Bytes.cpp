/*
 * Builds test data from short literals: fromHex() turns hex text into bytes, while doc() and
 * array() pass each value to appendTo(), which picks the builder call by the type held.
 */
#include "support/Bytes.h"

#include "bson/BSONObjBuilder.h"

#include <cctype>

namespace support {
namespace {

void appendTo(bson::BSONObjBuilder& builder, std::string_view name, const Value& value) {
    std::visit(
        [&]<class T>(const T& held) {
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                builder.appendNull(name);
            } else if constexpr (std::is_same_v<T, ArrayLiteral>) {
                builder.appendArray(name, held.items);
            } else {
                builder.append(name, held);
            }
        },
        static_cast<const Value::variant&>(value));
}

} // namespace

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); ++at) {
        if (std::isspace(static_cast<unsigned char>(hex[at])) == 0) {
            // The increment inside substr() and the one in the loop together skip both digits: "0a
            // 1F" gives the bytes 10 and 31. Text that is not hex makes std::stoi throw.
            bytes += static_cast<char>(std::stoi(std::string(hex.substr(at++, 2)), nullptr, 16));
        }
    }
    return bytes;
}

bson::BSONObj doc(std::initializer_list<Field> fields) {
    bson::BSONObjBuilder builder;
    for (const Field& field : fields) {
        appendTo(builder, field.name, field.value);
    }
    return builder.obj();
}

ArrayLiteral array(std::initializer_list<Value> values) {
    bson::BSONObjBuilder builder;
    std::size_t index = 0;
    for (const Value& value : values) {
        // Elements are named by position from "0", as BSON arrays require.
        appendTo(builder, bson::IndexName(index++), value);
    }
    return {builder.obj()};
}

} // namespace support
