/*
 * Holds a widget's localised texts, keyed by message name. The public constructor accepts a map
 * only when its keys are exactly the required set and every text is non-empty, valid UTF-8 and at
 * most 500 characters; otherwise it throws field-invalid. The JSON decoder builds the object
 * through the Unchecked tag instead. Equality compares the value maps alone.
 */
#include "velmora/widget_copy.hpp"

#include "detail/json/json_codec.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"
#include "detail/text/text.hpp"
#include "velmora/error.hpp"

#include <algorithm>

namespace velmora {
namespace {

constexpr std::size_t kMaximumCharacters = 500;

// Example: a 600-byte text of two-byte characters fails the size shortcut but counts 300
// graphemes, so it passes. An empty text fails before any other test.
bool isUsableText(const std::string& text) {
    // A character takes at least one byte, so only a longer text needs counting, which is
    // costly the first time in a process (the break rules load) and the packaged texts are all
    // short.
    return !text.empty() && detail::text::isValidUTF8(text) &&
           (text.size() <= kMaximumCharacters ||
            detail::text::graphemeCount(text) <= kMaximumCharacters);
}

} // namespace

VelmoraWidgetCopy::VelmoraWidgetCopy(std::map<std::string, std::string> values)
    : values_(std::move(values)) {
    const auto& required = requiredKeys();
    // Same size and only required keys means every required key is there.
    const bool exactKeys = values_.size() == required.size() &&
                           std::all_of(values_.begin(), values_.end(), [&](const auto& entry) {
                               return required.contains(entry.first);
                           });
    const bool usableTexts = std::all_of(values_.begin(), values_.end(), [](const auto& entry) {
        return isUsableText(entry.second);
    });
    // Both conditions are evaluated before the throw. The message is the same whether a key is
    // missing, a key is unknown or a text is unusable.
    if (!exactKeys || !usableTexts) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid, "Widget locale copy is incomplete.");
    }
}

// The set is built once, on the first call, as a function-local static and shared for the whole
// process. Both this constructor and checkProfile test keys against it.
const std::set<std::string>& VelmoraWidgetCopy::requiredKeys() {
    static const std::set<std::string> keys = {
        "action.back",
        "action.close",
        "action.send",
        "action.retry",
        "action.sending",
        "attachment.add",
        "attachment.label",
        "attachment.onlyMessage",
        "attachment.remove",
        "attachment.invalid",
        "attachment.uploadFailed",
        "field.email",
        "field.message",
        "field.messageRequired",
        "field.name",
        "field.subject",
        "form.expired",
        "form.submitted",
        "form.submitFailed",
        "help.empty",
        "help.search",
        "home.greeting",
        "home.question",
        "home.sendMessage",
        "home.sendMessageDetail",
        "launcher.label",
        "launcher.loading",
        "messages.empty",
        "messages.emptyDetail",
        "nav.help",
        "nav.home",
        "nav.messages",
        "panel.subtitle",
        "panel.subtitleContactForm",
        "panel.title",
        "receipt.reference",
        "receipt.tag",
        "status.failed",
        "status.working",
        "status.replyWaiting",
        "status.replyTimeout",
        "status.operationTimeout",
        "status.operationFailed",
        "status.emailVerification",
        "status.handoff.request",
        "status.handoff.joined",
        "status.handoff.offline",
        "status.handoff.waiting",
        "status.verificationFailed",
        "status.typing",
        "status.sent",
        "status.sent.ai",
        "status.sent.away",
        "status.sent.offline",
        "status.sent.online",
        "status.chatOnly",
    };
    return keys;
}

namespace detail {

json::value Codec<VelmoraWidgetCopy>::encode(const VelmoraWidgetCopy& value) {
    // The whole map is written under the single field "values".
    return ObjectWriter().field("values", value.values()).take();
}

VelmoraWidgetCopy Codec<VelmoraWidgetCopy>::decode(const json::value& json,
                                                   const std::string& path) {
    // The "values" field is required. Decoding goes through the Unchecked tag rather than the
    // checking constructor above.
    const ObjectReader reader(json, path);
    return VelmoraWidgetCopy(VelmoraWidgetCopy::Unchecked{},
                             reader.required<std::map<std::string, std::string>>("values"));
}

} // namespace detail

bool operator==(const VelmoraWidgetCopy& a, const VelmoraWidgetCopy& b) {
    // Only the texts take part in the comparison.
    return detail::fieldsEqual(a.values(), b.values());
}

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetCopy)

} // namespace velmora
