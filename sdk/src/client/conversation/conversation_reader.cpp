#include "client/conversation/conversation_reader.hpp"

#include "detail/json/json.hpp"
#include "detail/json/json_member.hpp"
#include "detail/json/json_segments.hpp"
#include "detail/text/text_key.hpp"
#include "velmora/decoding_error.hpp"
#include "velmora/error.hpp"

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace velmora::detail {
namespace {

// Keys are texts: a member's name in another spelling is the member, as the strict reader finds
// it.
template <class T> bool isMemberOf(std::string_view name) {
    bool found = false;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto member) { found = found || text::sameKey(name, member.name); });
    return found;
}

VelmoraError invalidShape(std::int64_t status) {
    return VelmoraError(VelmoraErrorCode::http, status, std::nullopt,
                        "Velmora returned an invalid response shape.");
}

// The object made of the members `keep` accepts, each written as it came (texts repaired
// where `repair` says); the reader keeps the last of duplicate keys, as it would have.
template <class Keep, class Repair>
std::string rebuiltObject(const std::vector<JSONMemberSpan>& members, Keep keep, Repair repair) {
    std::string out = "{";
    for (const auto& member : members) {
        auto key = decodeKey(member.key);
        if (!key || !keep(*key))
            continue;
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += member.key;
        out += "\":";
        if (repair(*key))
            out += withTextRepaired(member.value);
        else
            out += member.value;
    }
    out += '}';
    return out;
}

// One message of the answer `owner`, or nothing when it is unusable or tagged with a session or
// conversation other than the answer's: a confused service or cache may mix another visitor's
// messages into this conversation.
std::optional<VelmoraMessage> readMessage(std::string_view element, const MessagesResponse& owner) {
    auto members = scanObjectMembers(element);
    if (!members)
        return std::nullopt;
    const std::string text = rebuiltObject(
        *members,
        [](const std::string& key) {
            return text::sameKey(key, "sessionId") || isMemberOf<VelmoraMessage>(key);
        },
        [](const std::string& key) {
            return text::sameKey(key, "bodyText") || text::sameKey(key, "bodyMarkdown");
        });
    try {
        const json::value value = parseJSON(text);
        // A null tag names no session; anything else must be the answer's own.
        if (const auto* tag = member(value.as_object(), "sessionId");
            tag && !tag->is_null() && (!tag->is_string() || tag->get_string() != owner.sessionId))
            return std::nullopt;
        auto message = Codec<VelmoraMessage>::decode(value, "");
        if (message.conversationId != owner.conversationId)
            return std::nullopt;
        return message;
    } catch (const VelmoraDecodingError&) {
        return std::nullopt;
    }
}

} // namespace

MessagesResponse readConversation(std::string_view body, std::int64_t status) {
    auto members = scanObjectMembers(body);
    if (!members)
        throw invalidShape(status);

    // The last "messages" member counts, as it would for the strict reader.
    std::optional<std::string_view> messages;
    for (const auto& member : *members) {
        if (const auto key = decodeKey(member.key); key && text::sameKey(*key, "messages"))
            messages = member.value;
    }
    std::optional<std::vector<std::string_view>> elements;
    if (messages)
        elements = scanArrayElements(*messages);

    // The envelope, with an empty list standing for a well-formed "messages" array.
    std::string envelope = rebuiltObject(
        *members,
        [](const std::string& key) {
            return !text::sameKey(key, "messages") && isMemberOf<MessagesResponse>(key);
        },
        [](const std::string&) { return false; });
    if (messages) {
        envelope.pop_back();
        envelope += envelope.size() > 1 ? ",\"messages\":" : "\"messages\":";
        envelope += elements ? std::string_view("[]") : *messages;
        envelope += '}';
    }
    MessagesResponse response;
    try {
        response = Codec<MessagesResponse>::decode(parseJSON(envelope), "");
    } catch (const VelmoraDecodingError&) {
        throw invalidShape(status);
    }
    if (elements) {
        response.messages.reserve(elements->size());
        for (auto element : *elements) {
            if (auto message = readMessage(element, response))
                response.messages.push_back(std::move(*message));
        }
    }
    return response;
}

} // namespace velmora::detail
