#pragma once

#include "velmora/ui/widget_draft_store.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::detail {

/// What the composer holds and where it is kept: the text, its files, the started first message
/// still waiting to be sent, and the store that keeps them across widgets.
struct ControllerDrafts {
    /// Published as `draft` and `pendingAttachments`.
    std::string draft;
    std::vector<VelmoraAttachmentDraft> pendingAttachments;
    /// The message of a started send, kept (and stored) until the service has it.
    std::optional<VelmoraWidgetDraftState> pendingFirstDraft;
    /// Visitor details the next session start carries.
    std::optional<VelmoraPrefill> activePrefill;
    std::shared_ptr<VelmoraWidgetDraftStore> store;
    /// Moves on whenever the drafts are discarded, so a send that started before notices.
    std::int64_t generation = 0;
};

} // namespace velmora::detail
