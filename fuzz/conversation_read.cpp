// The conversation reader, which reads an answer message by message: whatever the bytes, it
// returns or refuses with the invalid-shape error, never crashes; what it returns is text; and on
// an answer the strict reader takes whole, both read the same conversation, less the messages
// tagged with another session or conversation than the answer's. The segment scanner beneath it
// accepts every object the strict parser accepts.
#include "client/conversation/conversation_reader.hpp"
#include "detail/json/json.hpp"
#include "detail/json/json_segments.hpp"
#include "detail/text/text.hpp"
#include "fuzz_support.hpp"
#include "velmora/error.hpp"

using namespace velmora;

namespace {

bool isText(const std::string& s) {
    return detail::withTextRepaired("\"" + s + "\"") == "\"" + s + "\"";
}

/// The messages of a whole answer `answer`, read strictly as `whole`, that are its own: tagged
/// with its conversation, and with its session or none.
std::vector<VelmoraMessage> ownMessages(const detail::json::value& answer,
                                        const detail::MessagesResponse& whole) {
    std::vector<VelmoraMessage> own;
    const auto* elements = answer.as_object().if_contains("messages");
    if (!elements || !elements->is_array() || elements->as_array().size() != whole.messages.size())
        return whole.messages;
    for (std::size_t i = 0; i < whole.messages.size(); ++i) {
        const auto* tag = elements->as_array()[i].as_object().if_contains("sessionId");
        const bool ownSession =
            !tag || tag->is_null() || (tag->is_string() && tag->get_string() == whole.sessionId);
        if (ownSession && whole.messages[i].conversationId == whole.conversationId)
            own.push_back(whole.messages[i]);
    }
    return own;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::asText(data, size);

    std::optional<detail::json::value> strict;
    try {
        strict = detail::parseJSON(text);
    } catch (const VelmoraDecodingError&) {
    }
    if (strict && strict->is_object()) {
        const auto members = detail::scanObjectMembers(text);
        fuzz::check(members.has_value(), "the scanner splits every object the parser reads");
        if (members) {
            fuzz::check(members->size() >= strict->as_object().size(),
                        "the scanner finds every member");
        }
    }

    std::optional<detail::MessagesResponse> read;
    try {
        read = detail::readConversation(text, 200);
    } catch (const VelmoraError& e) {
        fuzz::check(e.code() == VelmoraErrorCode::http && e.status() == 200,
                    "a refused answer is an invalid response with its status");
        return 0;
    }
    for (const auto& message : read->messages) {
        fuzz::check(isText(message.id) && isText(message.bodyText), "what is read is text");
    }
    if (strict) {
        try {
            const auto whole = detail::Codec<detail::MessagesResponse>::decode(*strict, "");
            fuzz::check(whole.sessionId == read->sessionId &&
                            whole.conversationId == read->conversationId &&
                            ownMessages(*strict, whole) == read->messages &&
                            whole.support == read->support &&
                            whole.conversationRevision == read->conversationRevision,
                        "an answer the strict reader takes whole reads the same");
        } catch (const VelmoraDecodingError&) {
        }
    }
    return 0;
}
