#pragma once

#include "velmora/clock.hpp"
#include "velmora/configuration.hpp"
#include "velmora/export.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"

#include <filesystem>
#include <memory>

namespace velmora {

/// The five stores that keep a client's durable state. Left out, each is the JSON file store
/// at its default location ("Velmora" inside the per-user data directory, one file per store),
/// so a conversation survives the end of the process. Building the defaults touches no file;
/// it throws `VelmoraError` (`invalidConfig`) when the platform gives no data directory.
struct VELMORA_SDK_EXPORT VelmoraClientStores {
    std::shared_ptr<VelmoraOutboxStore> outbox = std::make_shared<VelmoraJSONFileOutboxStore>();
    std::shared_ptr<VelmoraPendingSessionStartStore> pendingSessionStarts =
        std::make_shared<VelmoraJSONPendingSessionStartStore>();
    std::shared_ptr<VelmoraSessionStore> sessionStore = std::make_shared<VelmoraJSONSessionStore>();
    std::shared_ptr<VelmoraPendingAttachmentStore> pendingAttachmentSends =
        std::make_shared<VelmoraJSONPendingAttachmentStore>();
    std::shared_ptr<VelmoraPendingAttachmentOperationStore> pendingAttachmentOperations =
        std::make_shared<VelmoraJSONPendingAttachmentOperationStore>();

    /// The JSON file stores with their usual file names inside `directory` (created on the
    /// first change), for a host that keeps its state somewhere of its own or per account.
    static VelmoraClientStores jsonFiles(const std::filesystem::path& directory) {
        return {
            .outbox = std::make_shared<VelmoraJSONFileOutboxStore>(directory / "outbox.json"),
            .pendingSessionStarts = std::make_shared<VelmoraJSONPendingSessionStartStore>(
                directory / "pending-sessions.json"),
            .sessionStore = std::make_shared<VelmoraJSONSessionStore>(directory / "sessions.json"),
            .pendingAttachmentSends = std::make_shared<VelmoraJSONPendingAttachmentStore>(
                directory / "pending-attachments.json"),
            .pendingAttachmentOperations =
                std::make_shared<VelmoraJSONPendingAttachmentOperationStore>(
                    directory / "pending-attachment-operations.json"),
        };
    }

    /// Stores that forget everything when the process ends.
    static VelmoraClientStores inMemory() {
        return {
            .outbox = std::make_shared<VelmoraMemoryOutbox>(),
            .pendingSessionStarts = std::make_shared<VelmoraMemoryPendingSessionStartStore>(),
            .sessionStore = std::make_shared<VelmoraMemorySessionStore>(),
            .pendingAttachmentSends = std::make_shared<VelmoraMemoryPendingAttachmentStore>(),
            .pendingAttachmentOperations =
                std::make_shared<VelmoraMemoryPendingAttachmentOperationStore>(),
        };
    }
};

/// What a client is built from, by name:
///
///     velmora::VelmoraClient client(io.get_executor(), {.configuration = configuration});
///
/// `configuration` has no default; the stores default to the JSON file stores at their default
/// location, the transport to the libcurl one (`VelmoraURLSessionTransport`) and the clock to
/// the system's (null).
struct VELMORA_SDK_EXPORT VelmoraClientOptions {
    VelmoraConfiguration configuration;
    VelmoraClientStores stores = {};
    std::shared_ptr<VelmoraHTTPTransport> transport =
        std::make_shared<VelmoraURLSessionTransport>();
    /// Where the client reads the wall-clock time; null reads the system clock.
    std::shared_ptr<const VelmoraClock> clock = nullptr;
};

} // namespace velmora
