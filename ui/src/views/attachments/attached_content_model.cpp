/*
 * Chooses the one thing a message row shows beside its text, in order of priority: an editable
 * form, then a commerce result, then a note for a form that cannot be shown here, else nothing.
 */
#include "views/attachments/attached_content_model.hpp"

#include "velmora/ui/conversation_form_json.hpp"

namespace velmora::detail {

AttachedContent attachedContent(const VelmoraMessage& message, bool hasController) {
    // A form that fails to parse, or that sits in a row without a controller, falls through. A
    // message with both a commerce result and such a form therefore shows commerce, not the note.
    if (message.conversationForm && hasController)
        if (auto form = conversationFormFromJSON(*message.conversationForm))
            return {AttachedContentKind::form, std::move(form)};
    if (message.commerceResult)
        return {AttachedContentKind::commerce, std::nullopt};
    if (message.conversationForm)
        return {AttachedContentKind::chatOnlyNote, std::nullopt};
    return {};
}

} // namespace velmora::detail
