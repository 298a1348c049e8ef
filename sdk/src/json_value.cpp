#include "velmora/json_value.hpp"

#include "detail/json/json_codec.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/text/text.hpp"

namespace velmora {

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case JSONValue::Kind::string:
        return detail::text::canonicallyEqual(*a.ifString(), *b.ifString());
    case JSONValue::Kind::number:
        return *a.ifNumber() == *b.ifNumber();
    case JSONValue::Kind::boolean:
        return *a.ifBool() == *b.ifBool();
    case JSONValue::Kind::array:
        return *a.ifArray() == *b.ifArray();
    case JSONValue::Kind::null:
        return true;
    case JSONValue::Kind::object:
        // Keys compare as texts; an object holding two spellings of one key equals only one
        // with the same spellings, each with an equal value.
        return detail::fieldsEqual(*a.ifObject(), *b.ifObject());
    }
    return false;
}

VELMORA_DEFINE_JSON_CODING(JSONValue)

} // namespace velmora
