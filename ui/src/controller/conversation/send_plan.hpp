#pragma once

#include "controller/conversation/conversation.hpp"

#include "velmora/ui/widget_draft_store.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::detail {

/// What one send carries from its start to its end (`sending.cpp`).
struct ControllerConversation::SendPlan {
    std::int64_t mutation = 0;                       // this send's mutation generation
    std::int64_t drafts = 0;                         // draft generation when it started
    std::int64_t lifecycle = 0;                      // lifecycle generation after its increase
    std::vector<VelmoraAttachmentDraft> attachments; // the composer's files at the call
    bool reusesPending = false;                      // an earlier send's message is sent again
    bool firstMayHaveGone = false;                   // it went to the client before
    bool wentOut = false;                            // this send handed it to the client
    VelmoraWidgetDraftState first;                   // the pending first draft in use
    std::string text;                                // the text to send
    bool keepsComposer = false; // text put into the composer before this send stays there
    // Set while the session itself is being brought about: a cancellation there restores the
    // message into the closed widget's composer.
    bool startingSession = false;
    // The message with files was refused before the service took it: the client kept nothing
    // of it to finish, so it is not kept here either.
    bool refusedBeforeTaken = false;
};

} // namespace velmora::detail
