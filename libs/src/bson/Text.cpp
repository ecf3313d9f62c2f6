// The one-line text form of objects and elements.

#include "bson/BSONObj.h"

#include <array>
#include <charconv>

namespace bson {
namespace {

// Only control characters are escaped, to keep the text on one line. A backslash may be the second half of a GBK
// character, so doubling it would garble Chinese text.
void writeQuoted(std::string& out, std::string_view text) {
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Where `char` is signed, GBK bytes from 0x80 up would be negative, compare below the
        // space and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ') {
            // The high half comes first: a newline, 10, gives 0 and 10, so it is written as
            // `\x0a`.
            out += {'\\', 'x', kHexDigits[byte / 16], kHexDigits[byte % 16]};
        } else {
            out += c;
        }
    }
    out += '"';
}

void writeDouble(std::string& out, double value) {
    // Without a precision, `to_chars` writes the shortest digits that read back as the same value,
    // at most 24 characters. A whole number gets no decimal point: 1.0 becomes `1`.
    std::array<char, 32> digits{};
    out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr);
}

// Declared ahead because it and `writeDocument` call each other.
void writeValue(std::string& out, const BSONElement& element);

void writeDocument(std::string& out, const BSONObj& document, BSONType kind) {
    // An array's element names are only its indexes, so they are left out.
    const bool named = kind == BSONType::Object;
    out += named ? '{' : '[';
    std::string_view separator;
    for (const BSONElement element : document) {
        // Yields nothing before the first element and ", " before every later one.
        out += std::exchange(separator, ", ");
        if (named) {
            writeQuoted(out, element.fieldName());
            out += ": ";
        }
        writeValue(out, element);
    }
    out += named ? '}' : ']';
}

void writeValue(std::string& out, const BSONElement& element) {
    switch (element.type()) {
    case BSONType::NumberDouble:
        writeDouble(out, element.numberDouble());
        break;
    case BSONType::String:
        writeQuoted(out, element.string());
        break;
    case BSONType::Object:
    case BSONType::Array:
        // Recurses once per nesting level, so stack use follows the document's depth.
        writeDocument(out, element.embeddedObject(), element.type());
        break;
    case BSONType::Bool:
        out += element.boolean() ? "true" : "false";
        break;
    case BSONType::Null:
        out += "null";
        break;
    case BSONType::NumberInt:
    case BSONType::NumberLong:
        out += std::to_string(element.numberLong());
        break;
    default:
        // A type without a case shows its number, and the elements after it are still written.
        out += "<type " + std::to_string(static_cast<int>(element.type())) + ">";
    }
}

} // namespace

std::string BSONElement::toString() const {
    std::string text;
    writeValue(text, *this);
    return text;
}

std::string BSONObj::toString() const {
    std::string text;
    // The outermost document is written as an object, so an array passed here shows its index
    // names within braces.
    writeDocument(text, *this, BSONType::Object);
    return text;
}

} // namespace bson
