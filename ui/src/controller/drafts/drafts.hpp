#pragma once

#include "velmora/error.hpp"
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
/// shared facilities; reads nothing of the other concerns. The others change the drafts only
/// through the operations below, each named after the step it serves.
class ControllerDrafts {
public:
    explicit ControllerDrafts(ControllerFacilities& core) : core_(core) {}

    struct Published {
        std::string draft;
        std::vector<VelmoraAttachmentDraft> pendingAttachments;
    };
    const Published& published() const { return published_; }
    /// The message of a started send, kept (and stored) until the service has it.
    const std::optional<VelmoraWidgetDraftState>& startedMessage() const { return started_; }
    /// Whether the started message went to the client under its key: a start that never did
    /// cannot have opened the session the client holds.
    bool startedMessageMayHaveGone() const { return started_ && !unsentStart_; }
    /// Visitor details the next session start carries.
    const std::optional<VelmoraPrefill>& prefill() const { return prefill_; }
    /// Moves on whenever the drafts are discarded, so a send that started before notices.
    std::int64_t generation() const { return generation_; }
    bool discardedSince(std::int64_t generation) const { return generation_ != generation; }

    /// Takes the store and brings back, unpublished, the draft an earlier widget left for the
    /// same conversation identity. Answers the store's standing failure.
    std::optional<VelmoraError> adoptStore(std::shared_ptr<VelmoraWidgetDraftStore> store);

    // The composer.
    void setText(std::string text);
    void addFile(VelmoraAttachmentDraft file);
    void removeFile(const std::string& id);
    /// Help's prefill: the next session start's visitor details, replacing earlier ones whole,
    /// and the composer text when it carries a message.
    void applyPrefill(VelmoraPrefill prefill);

    // Saving.
    /// Saves the current draft (or removes it when empty) and publishes a failure of this
    /// write. Answers whether the draft reached the store.
    bool persistDraft();
    /// The same for a keystroke, without waiting for the disk: a failure of that write is
    /// published when it has ended (unless a later write has ended since).
    void persistDraftInBackground();
    /// Closing: a started message goes back into the composer, and the draft is saved.
    void saveForClose();
    /// Removes the saved draft; a failure is not shown.
    void removeStored();

    // Discarding.
    void markDiscarded() { ++generation_; }
    /// The started message and the composer's files go; the text stays.
    void dropStartedMessage();
    /// Details picked from help belong to the conversation being dropped.
    void forgetPrefill() { prefill_.reset(); }

    // What a send takes out of the composer and what it gives back.
    /// The started message's text, or else the composer's.
    const std::string& textToSend() const;
    /// The composer holds text of its own: not empty, and not the started message put back.
    bool composerHoldsTypedText() const {
        return !published_.draft.empty() && !composerShowsStarted_;
    }
    /// Makes `pending` the started message, empties the composer (unless `keepComposer`) and
    /// saves. When the save fails the composer and the started message go back to what they
    /// were, the failure is published, and the answer is false: the send must not start.
    bool storePendingFirstDraftForSend(VelmoraWidgetDraftState pending, bool keepComposer = false);
    /// With no session, the started message's own send brings the session back.
    bool unsentMessageBringsSessionBack() const;
    /// Keeps `message` as the started message, about to go to the client, and saves it (unless
    /// it is stored so already). Answers the failure of that write: the message must not go
    /// then, and the started message stays as it was.
    std::optional<VelmoraError> keepStartedMessage(VelmoraWidgetDraftState message);
    /// The message is with the service: its files, the started message, the prefill and the
    /// saved copy go. Answers whether the composer still showed the message.
    bool takeDeliveredMessage();
    /// Text typed during a send is saved again at once, not only at the next keystroke.
    void saveTypedText();
    /// A delivered message stops being started unless its files are still pending; what was
    /// typed meanwhile stays saved.
    void forgetSentMessage();
    /// A start cut short by closing: the message goes back into the composer and stays started.
    void restoreStartedMessage(VelmoraWidgetDraftState message);
    /// A failed send gives its text back to the composer; the started message stays when
    /// `keepStarted` (`message` when none is left; `wentOut` says whether it went to the client),
    /// and goes otherwise.
    void giveBackFailedMessage(const std::string& text, const VelmoraWidgetDraftState& message,
                               bool keepStarted, bool wentOut);
    /// The client gave up for good a message it kept under `key`, whose text is `text`: the
    /// started message under that key goes back to the composer, text and files, for a new send
    /// under a new key; with no started message, the text comes back to an empty composer.
    void giveBackDroppedMessage(const std::string& key, const std::string& text);

private:
    VelmoraWidgetDraftState draftStateToStore() const;
    /// The composer shows the started message (put back by a close or a failure), not the
    /// visitor's typing.
    void showStartedInComposer();
    void showWriteFailure(VelmoraError failure);
    /// A write worked: the failure an earlier one published is no longer true.
    void endWriteFailure();

    ControllerFacilities& core_;
    Published published_;
    std::optional<VelmoraWidgetDraftState> started_;
    /// `started_` is a session start that has not gone to the client yet. Nothing was sent
    /// under its key, so it is stored as typed text until it goes: a draft stored with a key
    /// is one the service may hold.
    bool unsentStart_ = false;
    /// The composer's text is the started message put back, not typed.
    bool composerShowsStarted_ = false;
    /// The failure of a write this component published, until a later write works.
    std::optional<VelmoraError> shownWriteFailure_;
    std::optional<VelmoraPrefill> prefill_;
    std::shared_ptr<VelmoraWidgetDraftStore> store_;
    std::int64_t generation_ = 0;
};

} // namespace velmora::detail
