/*
 * Decodes widget content responses from JSON, looks up their message texts by key, and fills
 * "{name}" placeholders from supplied values. A snapshot first tries an exact key match in its
 * messages. It then falls back to MessageKeyIndex, a cached map from each key's TextKey to the
 * spelling stored in the messages. That cache is rebuilt under a mutex when the message count
 * changes or when a spelling it found is no longer in the messages. Placeholders are filled after
 * the lookup, in one left-to-right pass over the stored text.
 */
#include "velmora/widget_content.hpp"

#include "detail/json/record_equality.hpp"
#include "detail/json/widget_content_codec.hpp"
#include "detail/text/number_description.hpp"
#include "detail/text/text.hpp"
#include "detail/text/text_key.hpp"

namespace velmora {

namespace detail {

VelmoraWidgetContentWorkflowOption
Codec<VelmoraWidgetContentWorkflowOption>::decode(const json::value& v, const std::string& path) {
    ObjectReader r(v, path);
    // An absent labelValues reads as an empty map, so an option never carries a missing table,
    // while the other optional fields stay empty optionals.
    return {
        r.required<std::string>("id"),
        r.required<std::string>("labelKey"),
        r.optional<std::map<std::string, JSONValue>>("labelValues")
            .value_or(std::map<std::string, JSONValue>{}),
        r.required<std::string>("action"),
        r.optional<std::string>("nextStepId"),
        r.optional<std::string>("hostActionId"),
        r.optional<VelmoraWidgetContentPrefill>("prefill"),
    };
}

VelmoraWidgetContentResponse Codec<VelmoraWidgetContentResponse>::decode(const json::value& v,
                                                                         const std::string& path) {
    ObjectReader r(v, path);
    // messages is required, and it is read through decodeTextKeyedObject rather than
    // required<...>, with the child path "messages" for its members.
    return {
        r.required<bool>("ok"),
        r.required<std::string>("locale"),
        r.required<VelmoraWidgetContentBehavior>("behavior"),
        decodeTextKeyedObject<std::string>(r.requiredMember("messages"),
                                           childPath(path, "messages")),
    };
}

VelmoraWidgetContentWorkflowStep
Codec<VelmoraWidgetContentWorkflowStep>::decode(const json::value& v, const std::string& path) {
    ObjectReader r(v, path);
    return {
        r.required<std::string>("id"),
        r.required<std::string>("type"),
        r.required<std::string>("promptKey"),
        r.optional<std::string>("detailKey"),
        r.optional<std::vector<VelmoraWidgetContentWorkflowOption>>("options").value_or(
            std::vector<VelmoraWidgetContentWorkflowOption>{}),
        r.optional<std::string>("handoffReasonKey"),
    };
}

} // namespace detail

// Only the three data fields are described to Boost.Describe, so messageKeyIndex takes no part in
// anything that walks the described members.
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentSnapshot, (), (locale, behavior, messages))

// Texts compare as Unicode text, field by field.
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentPrefill)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentFAQ)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentWorkflowOption)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentWorkflowStep)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentWorkflow)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentBehavior)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentResponse)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetContentSnapshot)

template <>
VelmoraWidgetContentResponse decodeJSON<VelmoraWidgetContentResponse>(std::string_view json) {
    return detail::decodeRecord<VelmoraWidgetContentResponse>(json);
}

namespace {

// Turns a placeholder value into text: strings as they are, numbers through describeNumber, and
// booleans as "true" or "false". Any other kind becomes empty text, so its token is removed.
std::string valueText(const JSONValue& value) {
    if (const auto* text = value.ifString()) {
        return *text;
    }
    if (const auto* number = value.ifNumber()) {
        return detail::describeNumber(*number);
    }
    if (const auto* flag = value.ifBool()) {
        return *flag ? "true" : "false";
    }
    return {};
}

} // namespace

// count is the size of the messages the index was built from, and a different size marks the cache
// as stale.
struct detail::MessageKeyIndex::Spellings {
    std::size_t count = 0;
    /// Each key's text to the spelling `messages` holds it under; the first spelling in their
    /// order when content holds more than one.
    text::TextKeyed<std::string> byKey;
};

// Assignment copies nothing from `other`. It only drops this cache, so the next find rebuilds it
// from whatever messages it is given; self-assignment keeps the cache.
detail::MessageKeyIndex& detail::MessageKeyIndex::operator=(const MessageKeyIndex& other) noexcept {
    if (this != &other) {
        const std::lock_guard lock(mutex_);
        built_.reset();
    }
    return *this;
}

detail::MessageKeyIndex::~MessageKeyIndex() = default;

const std::string* detail::MessageKeyIndex::find(const std::map<std::string, std::string>& messages,
                                                 std::string_view key) const {
    const text::TextKey wanted(key);
    // A spelling gone from the messages means they changed in place: the index is built anew.
    for (const bool rebuild : {false, true}) {
        std::shared_ptr<const Spellings> index;
        {
            // The shared_ptr is copied under the lock, so the lookup after unlocking stays valid
            // even if another thread replaces built_ in the meantime.
            const std::lock_guard lock(mutex_);
            if (rebuild || !built_ || built_->count != messages.size()) {
                auto built = std::make_shared<Spellings>();
                built->count = messages.size();
                for (const auto& [spelling, text] : messages) {
                    // emplace keeps the first spelling in map order when two spellings share a
                    // TextKey.
                    built->byKey.emplace(text::TextKey(spelling), spelling);
                }
                built_ = std::move(built);
            }
            index = built_;
        }
        const auto spelling = index->byKey.find(wanted);
        // When no spelling in a freshly checked index matches, the key is missing, and a rebuild
        // would find nothing more.
        if (spelling == index->byKey.end()) {
            return nullptr;
        }
        if (const auto found = messages.find(spelling->second); found != messages.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

std::optional<std::string> VelmoraWidgetContentSnapshot::text(std::string_view key) const {
    // The exact spelling is tried first, so the common case never touches the index or its mutex.
    if (const auto found = messages.find(std::string(key)); found != messages.end()) {
        return found->second;
    }
    // Keys are texts: one written in another spelling still names the same message (validated
    // content holds one spelling of each key, as its check counted them).
    if (const auto* found = messageKeyIndex.find(messages, key)) {
        return *found;
    }
    return std::nullopt;
}

std::optional<std::string>
VelmoraWidgetContentSnapshot::text(std::string_view key,
                                   const std::map<std::string, JSONValue>& values) const {
    auto stored = text(key);
    // With no stored text, or no values, the result is returned as stored, with any placeholders
    // untouched.
    if (!stored || values.empty()) {
        return stored;
    }
    // One pass over the stored text: the result does not depend on the order of `values`, and a
    // value that itself reads like a token stays as written. Where two names match at the same
    // place ("{a}" and "{a}b}"), the longer token wins.
    std::map<std::string, std::string> replacements;
    // Traced example: for "Hi {a}b}" with values a=1 and "a}b"=2, both "{a}" and "{a}b}" match at
    // index 3. The longer token wins, i jumps 5 to the end, and the result is "Hi 2".
    for (const auto& [name, value] : values) {
        replacements.emplace("{" + name + "}", valueText(value));
    }
    const std::string& source = *stored;
    std::string out;
    out.reserve(source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        const std::string* longest = nullptr;
        const std::string* replacement = nullptr;
        // Only a '{' can start a token, and each one is tried against every replacement, so the
        // cost grows with the number of values.
        if (source[i] == '{') {
            for (const auto& [token, text] : replacements) {
                if (source.compare(i, token.size(), token) == 0 &&
                    (longest == nullptr || token.size() > longest->size())) {
                    longest = &token;
                    replacement = &text;
                }
            }
        }
        if (longest != nullptr) {
            out += *replacement;
            i += longest->size();
        } else {
            out += source[i];
            ++i;
        }
    }
    return out;
}

} // namespace velmora
