#pragma once

#include "velmora/ui/widget_draft_store.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::detail {

class ControllerFacilities;

/// What the composer holds and where it is kept: the text, its files, the started first message
/// still waiting to be sent, and the store that keeps them across widgets. Uses only the core's
/// shared facilities; reads nothing of the other concerns.
class ControllerDrafts {
public:
    explicit ControllerDrafts(ControllerFacilities& core) : core_(core) {}

    /// Saves the current draft (or removes it when empty) and publishes a failure of this
    /// write. Answers whether the draft reached the store.
    bool persistDraft();
    /// The same for a keystroke, without waiting for the disk: a failure of that write is
    /// published when it has ended (unless a later write has ended since).
    void persistDraftInBackground();
    VelmoraWidgetDraftState draftStateToStore() const;
    /// Makes `pending` the started message, empties the composer and saves. When the save
    /// fails the composer and the pending message go back to what they were, the failure is
    /// published, and the answer is false: the send must not start.
    bool storePendingFirstDraftForSend(VelmoraWidgetDraftState pending);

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

private:
    ControllerFacilities& core_;
};

} // namespace velmora::detail
