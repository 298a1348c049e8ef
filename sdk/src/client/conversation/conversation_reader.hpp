#pragma once

#include "client/wire_bodies.hpp"
#include "velmora/types.hpp"

#include <cstdint>
#include <string_view>

namespace velmora::detail {

/// Reads a conversation answer message by message. The envelope (everything beside
/// "messages") is read strictly, and any fault in it fails the read with "Velmora returned an
/// invalid response shape." and `status`. Each message is read alone from the members the
/// client reads; one whose own fields are unusable, or whose own "sessionId" or
/// "conversationId" names another than the answer's, is left out; its text keeps U+FFFD in place
/// of bytes that are not text, and members the client does not read are skipped whatever they
/// hold. No document tree of the whole answer is ever built.
MessagesResponse readConversation(std::string_view body, std::int64_t status);

} // namespace velmora::detail
