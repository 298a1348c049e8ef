#pragma once

#include "velmora/config.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// The files of a visitor's message that the client keeps to send: the send with files stored
/// for the account scope, whatever process stored it (see
/// `VelmoraClient::pendingAttachmentFiles`).
struct VelmoraPendingAttachmentFiles {
    /// The idempotency key the message was sent under; absent for the uploads of an accepted
    /// message kept without its send (`uploadAttachments`).
    std::optional<std::string> idempotencyKey;
    /// The session the message went into, once known.
    std::optional<std::string> sessionId;
    /// The service's identifier of the message once it took it: then only its files wait.
    std::optional<std::string> messageId;
    /// The names of the files not yet uploaded, as their sender gave them, in their order.
    /// Empty when every file went and only the end of the stored send waits.
    std::vector<std::string> fileNames;

    friend bool operator==(const VelmoraPendingAttachmentFiles&,
                           const VelmoraPendingAttachmentFiles&) = default;
};

} // namespace velmora
