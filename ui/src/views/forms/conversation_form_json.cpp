/*
 * Parses a conversation form and its fields from JSON. Unlike a lenient list parser, it is strict
 * about fields: the form needs its four header strings and a "fields" array, and a single invalid
 * field makes the whole form nothing. Within a field, options, conditions and a prefilled value
 * are optional and are kept or dropped on their own.
 */
#include "velmora/ui/conversation_form_json.hpp"

namespace velmora {

namespace {

// Looks the key up directly. A missing key or a non-string value gives null.
const std::string* stringAt(const JSONValue::Object& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : found->second.ifString();
}

// A field needs string id, name and type and a boolean "required"; a required given as a string is
// rejected. Non-string options are skipped, and conditions are kept only when they form an array.
// A value of any JSON type, null included, is copied as it stands.
std::optional<VelmoraConversationFormField> fieldFromJSON(const JSONValue& json) {
    const auto* object = json.ifObject();
    if (!object)
        return std::nullopt;
    const auto* id = stringAt(*object, "id");
    const auto* name = stringAt(*object, "name");
    const auto* type = stringAt(*object, "type");
    const auto required = object->find("required");
    if (!id || !name || !type || required == object->end() || !required->second.ifBool())
        return std::nullopt;
    VelmoraConversationFormField field;
    field.id = *id;
    field.name = *name;
    field.type = *type;
    field.required = *required->second.ifBool();
    if (const auto options = object->find("options"); options != object->end())
        if (const auto* array = options->second.ifArray())
            for (const auto& option : *array)
                if (const auto* text = option.ifString())
                    field.options.push_back(*text);
    if (const auto conditions = object->find("conditions"); conditions != object->end())
        if (const auto* array = conditions->second.ifArray())
            field.conditions = *array;
    if (const auto value = object->find("value"); value != object->end())
        field.value = value->second;
    return field;
}

} // namespace

std::optional<VelmoraConversationForm> conversationFormFromJSON(const JSONValue& json) {
    const auto* object = json.ifObject();
    if (!object)
        return std::nullopt;
    const auto* requestId = stringAt(*object, "requestId");
    const auto* name = stringAt(*object, "name");
    const auto* submitLabel = stringAt(*object, "submitLabel");
    const auto* status = stringAt(*object, "status");
    const auto fields = object->find("fields");
    if (!requestId || !name || !submitLabel || !status || fields == object->end() ||
        !fields->second.ifArray())
        return std::nullopt;
    VelmoraConversationForm form{*requestId, *name, *submitLabel, *status, {}};
    // Fields keep their array order. The first invalid field returns nothing, discarding any
    // fields parsed before it.
    for (const auto& element : *fields->second.ifArray()) {
        auto field = fieldFromJSON(element);
        if (!field)
            return std::nullopt;
        form.fields.push_back(std::move(*field));
    }
    return form;
}

} // namespace velmora
