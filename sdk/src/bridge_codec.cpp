/*
 * Turns SDK values into host dictionaries for a platform bridge, and reads numbers and settings
 * back out of host envelopes. Anonymous helpers convert JSON values, messages, attachments,
 * support state and errors into `VelmoraHostValue` trees, writing optional fields only when they
 * are set. The public `VelmoraBridgeCodec` members build session, snapshot and event dictionaries
 * from these helpers, and tag each event alternative with a "type" text. Going the other way,
 * `configValues` and `operationValues` keep only text-keyed entries, while `integer` and
 * `duration` separate a missing key from an unusable value. `outboxURL` derives a per-account
 * outbox file name.
 */
#include "velmora/bridge_codec.hpp"

#include "detail/encoding/base64.hpp"
#include "detail/encoding/sha256.hpp"
#include "detail/files/store_file.hpp"

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using Dictionary = VelmoraHostDictionary;

// Recursive: objects become Dictionaries and arrays become host arrays, each member converted the
// same way, so the depth follows the JSON's nesting.
VelmoraHostValue hostValue(const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return *value.ifString();
    case JSONValue::Kind::number:
        return *value.ifNumber();
    case JSONValue::Kind::boolean:
        return *value.ifBool();
    case JSONValue::Kind::object: {
        Dictionary out;
        for (const auto& [key, member] : *value.ifObject()) {
            out.set(key, hostValue(member));
        }
        return out;
    }
    case JSONValue::Kind::array: {
        VelmoraHostValue::Array out;
        for (const auto& element : *value.ifArray()) {
            out.push_back(hostValue(element));
        }
        return out;
    }
    // Null breaks out of the switch, as would any unlisted kind, and reaches the nullptr return
    // below.
    case JSONValue::Kind::null:
        break;
    }
    return nullptr;
}

// Same conversion as the object case of `hostValue`, but it takes an Object directly, as
// host-action context and input are held.
Dictionary hostObject(const JSONValue::Object& object) {
    Dictionary out;
    for (const auto& [key, member] : object) {
        out.set(key, hostValue(member));
    }
    return out;
}

// An empty optional leaves the key out entirely, so the host sees a missing key, never a null.
template <class T> void setIf(Dictionary& out, const char* key, const std::optional<T>& value) {
    if (value) {
        out.set(key, VelmoraHostValue(*value));
    }
}

Dictionary attachment(const VelmoraAttachment& a) {
    Dictionary out;
    setIf(out, "id", a.id);
    setIf(out, "fileName", a.fileName);
    setIf(out, "mimeType", a.mimeType);
    setIf(out, "kind", a.kind);
    setIf(out, "sizeBytes", a.sizeBytes);
    setIf(out, "downloadUrl", a.downloadUrl);
    return out;
}

Dictionary message(const VelmoraMessage& m) {
    // These six fields are always written; the optional ones below are added only when set.
    Dictionary out{{"id", m.id},
                   {"conversationId", m.conversationId},
                   {"direction", m.direction},
                   {"bodyText", m.bodyText},
                   {"sentAt", m.sentAt},
                   {"deliveryStatus", m.deliveryStatus}};
    setIf(out, "authorKind", m.authorKind);
    setIf(out, "bodyMarkdown", m.bodyMarkdown);
    // Written only when the list is present; a present but empty list gives an empty array.
    if (m.attachments) {
        VelmoraHostValue::Array attachments;
        for (const auto& a : *m.attachments) {
            attachments.emplace_back(attachment(a));
        }
        out.set("attachments", std::move(attachments));
    }
    if (m.conversationForm) {
        out.set("conversationForm", hostValue(*m.conversationForm));
    }
    if (m.commerceResult) {
        out.set("commerceResult", hostValue(*m.commerceResult));
    }
    return out;
}

Dictionary supportMap(const VelmoraSupport& s) {
    Dictionary out{{"state", s.state}};
    setIf(out, "emailState", s.emailState);
    setIf(out, "handoffAvailability", s.handoffAvailability);
    setIf(out, "handoffOfferState", s.handoffOfferState);
    setIf(out, "handoffOfferReason", s.handoffOfferReason);
    setIf(out, "handoffOfferExpiresAt", s.handoffOfferExpiresAt);
    return out;
}

// The code travels as its raw text; status and retry delay appear only when the error carries
// them.
Dictionary errorMap(const VelmoraError& e) {
    Dictionary out{{"code", std::string(rawValue(e.code()))}, {"message", e.message()}};
    setIf(out, "status", e.status());
    setIf(out, "retryAfterSeconds", e.retryAfterSeconds());
    return out;
}

// Keeps only entries whose key is a string and drops every other key. Values are copied as they
// are, without filtering nested dictionaries.
Dictionary textKeyed(const Dictionary& envelope) {
    Dictionary out;
    for (const auto& [key, value] : envelope.entries()) {
        if (key.ifString()) {
            out.set(key, value);
        }
    }
    return out;
}

// 2^63, exactly representable as a double and one past the largest int64, so it works as an
// exclusive upper bound.
constexpr double kTwo63 = 9223372036854775808.0;

} // namespace

Dictionary VelmoraBridgeCodec::session(const VelmoraSession& s) {
    Dictionary out{{"sessionId", s.sessionId}, {"sessionToken", s.sessionToken}};
    setIf(out, "conversationId", s.conversationId);
    return out;
}

Dictionary VelmoraBridgeCodec::acceptedMessage(const VelmoraAcceptedMessage& m) {
    Dictionary out{{"sessionId", m.sessionId}, {"status", m.status}};
    setIf(out, "messageId", m.messageId);
    setIf(out, "conversationId", m.conversationId);
    return out;
}

// `messages` is always written, as an empty array when there are none.
Dictionary VelmoraBridgeCodec::snapshot(const VelmoraSnapshot& s) {
    VelmoraHostValue::Array messages;
    for (const auto& m : s.messages) {
        messages.emplace_back(message(m));
    }
    Dictionary out{{"sessionId", s.sessionId},
                   {"conversationId", s.conversationId},
                   {"messages", std::move(messages)}};
    if (s.support) {
        out.set("support", supportMap(*s.support));
    }
    if (s.procedureAction) {
        out.set("procedureAction", hostValue(*s.procedureAction));
    }
    if (s.procedureQuickActions) {
        VelmoraHostValue::Array actions;
        for (const auto& action : *s.procedureQuickActions) {
            actions.push_back(hostValue(action));
        }
        out.set("procedureQuickActions", std::move(actions));
    }
    setIf(out, "conversationRevision", s.conversationRevision);
    return out;
}

// `std::visit` requires an overload for every event alternative, so a new alternative will not
// compile until it gets its own "type" text here.
Dictionary VelmoraBridgeCodec::event(const VelmoraEvent& e) {
    struct Visitor {
        Dictionary operator()(const event::loading& v) const {
            return {{"type", "loading"}, {"state", std::string(rawValue(v.value))}};
        }
        Dictionary operator()(const event::sessionStarted& v) const {
            return {{"type", "session-started"}, {"session", session(v.value)}};
        }
        Dictionary operator()(const event::snapshot& v) const {
            return {{"type", "snapshot"}, {"snapshot", snapshot(v.value())}};
        }
        Dictionary operator()(const event::messageAccepted& v) const {
            return {{"type", "message-accepted"}, {"message", acceptedMessage(v.value)}};
        }
        Dictionary operator()(const event::hostActionRequested& v) const {
            Dictionary request{{"requestId", v.value.requestId()},
                               {"actionId", v.value.actionId()},
                               {"context", hostObject(v.value.context())},
                               {"input", hostObject(v.value.input())}};
            return {{"type", "host-action-requested"}, {"request", std::move(request)}};
        }
        Dictionary operator()(const event::hostActionCancelled& v) const {
            return {{"type", "host-action-cancelled"}, {"requestId", v.requestId}};
        }
        Dictionary operator()(const event::error& v) const {
            Dictionary out{{"type", "error"}, {"error", errorMap(v.value)}};
            // Only the dropped message's id, session and text are passed to the host.
            if (v.droppedMessage) {
                out.set("droppedMessage", Dictionary{{"id", v.droppedMessage->id},
                                                     {"sessionId", v.droppedMessage->sessionId},
                                                     {"text", v.droppedMessage->input.text}});
            }
            return out;
        }
        Dictionary operator()(const event::sessionCleared&) const {
            return {{"type", "session-cleared"}};
        }
    };
    return std::visit(Visitor{}, e);
}

// A "config" entry that is itself a dictionary is used instead of the envelope. Otherwise the
// whole envelope is used: {"config": 5, "a": 1} gives back both entries, "config" included.
Dictionary VelmoraBridgeCodec::configValues(const Dictionary& envelope) {
    if (const auto* config = envelope.find("config")) {
        if (const auto* nested = config->ifDictionary()) {
            return textKeyed(*nested);
        }
    }
    return textKeyed(envelope);
}

Dictionary VelmoraBridgeCodec::operationValues(const Dictionary& envelope) {
    return textKeyed(envelope);
}

// Returns nothing when the key is missing and -1 for anything present that is not a non-negative
// whole number fitting int64. For example, -3, 2.5, a string or unsigned 2^63 all give -1, while
// 7.0 gives 7.
std::optional<std::int64_t> VelmoraBridgeCodec::integer(const Dictionary& values,
                                                        std::string_view key) {
    const VelmoraHostValue* value = values.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* i = value->ifSigned()) {
        return *i < 0 ? -1 : *i;
    }
    if (const auto* u = value->ifUnsigned()) {
        // Unsigned values from 2^63 upward do not fit int64 and become -1.
        return *u < (std::uint64_t(1) << 63) ? static_cast<std::int64_t>(*u) : -1;
    }
    if (const auto* d = value->ifDouble()) {
        // Range-checked as a double first: converting an out-of-range double is undefined.
        if (std::isfinite(*d) && *d >= 0 && std::trunc(*d) == *d && *d < kTwo63) {
            return static_cast<std::int64_t>(*d);
        }
        return -1;
    }
    return -1;
}

// Reads milliseconds and returns seconds, so 1500 gives 1.5. A missing key gives nothing and a
// non-number gives NaN, letting callers tell the two apart. Numbers pass through without a range
// check.
std::optional<double> VelmoraBridgeCodec::duration(const Dictionary& values, std::string_view key) {
    const VelmoraHostValue* value = values.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* i = value->ifSigned()) {
        return static_cast<double>(*i) / 1000;
    }
    if (const auto* u = value->ifUnsigned()) {
        return static_cast<double>(*u) / 1000;
    }
    if (const auto* d = value->ifDouble()) {
        return *d / 1000;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::filesystem::path VelmoraBridgeCodec::outboxURL(std::string_view accountScope) {
    // File systems refuse names over 255 bytes, and every write of such an outbox would fail.
    // A scope whose name would not fit is named by its digest instead. The two forms never
    // meet: a Base64 text is 4n characters long, "sha256-" and 64 hex digits are 71.
    constexpr std::size_t kMaxFileNameBytes = 255;
    // The scope's raw bytes in Base64, with '/' and '+' swapped for '_' and '-' so the text can be
    // a file name; '=' padding stays. The 12 bytes of "outbox-" and ".json" leave room for 243
    // characters, that is 240 of Base64, so scopes of up to 180 bytes keep this form. A 181-byte
    // scope gives 244 characters and a 256-byte name, so it falls to the digest form.
    std::string encoded = detail::base64Encode(Data(accountScope.begin(), accountScope.end()));
    for (char& c : encoded) {
        if (c == '/') {
            c = '_';
        } else if (c == '+') {
            c = '-';
        }
    }
    std::string name = "outbox-" + encoded + ".json";
    if (name.size() > kMaxFileNameBytes) {
        name = "outbox-sha256-" + detail::sha256Hex(accountScope) + ".json";
    }
    // Only the file name is chosen here; the directory comes from `defaultStoreFileURL`.
    return detail::defaultStoreFileURL(name);
}

} // namespace velmora
