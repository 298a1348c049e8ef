#pragma once

#include "velmora/calendar.hpp"
#include "views/forms/conversation_form_model.hpp"

#include <map>
#include <optional>
#include <string>

namespace velmora::detail {

/// What a conversation form's user did, kept apart from its widgets so that it outlives them:
/// the answers (seeded once, then the user's), the last refusal, and per field the month the
/// calendar shows and the multi-select's search text.
struct ConversationFormState {
    std::optional<ConversationFormAnswers> answers;
    bool validationFailed = false;
    std::map<std::string, TavrinDateValue> shownMonths;
    std::map<std::string, std::string> searchTexts;
};

} // namespace velmora::detail
