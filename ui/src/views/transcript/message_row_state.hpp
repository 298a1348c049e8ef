#pragma once

#include "views/forms/conversation_form_state.hpp"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

namespace velmora::detail {

class MessageRowView;

/// Everything a message row holds for the user while its message stays in the conversation.
/// The transcript keeps one per message id, so a row scrolled away and built again, or drawn
/// afresh for a new value of its message, picks up where the user left it.
struct MessageRowState {
    /// The attachment whose download runs; at most one per row.
    std::optional<std::string> downloadingAttachmentId;
    ConversationFormState form;
    /// The row drawing this state now, if one is built.
    QPointer<MessageRowView> row;
    /// Where a finished download is offered while no row is built (the transcript).
    QPointer<QWidget> host;
};

} // namespace velmora::detail
