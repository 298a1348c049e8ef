#pragma once

#include "velmora/error.hpp"
#include "velmora/models.hpp"
#include "velmora/widget_configuration.hpp"
#include "velmora/widget_content.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::detail {

// The client's mutable state, by concern. Only the client's strand touches it.

enum class VelmoraMutationOwner { regular, attachment };

struct AttachmentUploadKey {
    std::string sessionId;
    std::string messageId;
    std::string clientId;
    friend auto operator<=>(const AttachmentUploadKey&, const AttachmentUploadKey&) = default;
};

struct AttachmentUploadState {
    VelmoraAttachmentUploadIntent intent;
    bool uploaded = false;
};

/// The session and the generations that order the client's operations on it.
struct SessionState {
    std::optional<VelmoraSession> current;
    /// Moves on every change of session (start, resume, restore, reset); work begun under an
    /// older generation is stale and is compared against it after each suspension.
    std::int64_t generation = 0;
    /// Moves when a reset ends the requests in flight.
    std::int64_t cancellationGeneration = 0;
    /// The one mutation slot (see `MutationClaim`).
    std::optional<VelmoraMutationOwner> mutationOwner;
    bool resetInProgress = false;
    /// A failed reset's error, thrown by every later operation until a reset succeeds.
    std::optional<VelmoraError> resetFailure;
};

/// What the client knows of the conversation and tells its subscribers.
struct ConversationState {
    /// Immutable once read: the events handed to subscribers share it.
    std::shared_ptr<const VelmoraSnapshot> snapshot;
    VelmoraLoadingState loadingState = VelmoraLoadingState::idle;
    std::optional<std::string> lastCustomerMessageId;
};

/// The widget's configuration and help content, as last loaded.
struct WidgetState {
    std::optional<VelmoraWidgetContentSnapshot> content;
    /// Moves when a reset drops the content, so that a load begun before it is not adopted.
    std::int64_t contentGeneration = 0;
    bool automaticAiAvailable = false;
    std::vector<VelmoraWidgetChannel> channels;
    std::optional<VelmoraWidgetNavigation> navigation;
    std::optional<VelmoraWidgetAvailability> availability;
    std::optional<VelmoraWidgetVoiceSettings> voiceSettings;
    std::optional<std::string> workspacePublicName;
};

/// The attachment uploads of the current session known in memory: an intent asked and whether
/// its bytes went up.
using AttachmentUploads = std::map<AttachmentUploadKey, AttachmentUploadState>;

} // namespace velmora::detail
