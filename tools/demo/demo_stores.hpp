#pragma once

#include "demo_options.hpp"
#include "velmora/error.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::demo {

/// The client's JSON file stores in one directory.
struct Stores {
    explicit Stores(const std::filesystem::path& directory);

    void onLongLockWait(const std::function<void(const std::filesystem::path&)>& notice);

    std::shared_ptr<VelmoraJSONFileOutboxStore> outbox;
    std::shared_ptr<VelmoraJSONPendingSessionStartStore> pendingStarts;
    std::shared_ptr<VelmoraJSONSessionStore> sessions;
    std::shared_ptr<VelmoraJSONPendingAttachmentStore> pendingSends;
    std::shared_ptr<VelmoraJSONPendingAttachmentOperationStore> pendingOperations;
};

/// The keys this run sent its session start and messages under (chosen here, so that what the
/// stores hold can be told apart from what other runs on the same store keep there).
struct RunKeys {
    std::set<std::string> keys;

    std::string next();
    bool ours(const std::string& key) const { return keys.contains(key); }
};

/// A service as the client names it when it refuses a record kept for it: "... was written for
/// ORIGIN (integration ID) ...".
struct Service {
    std::string origin;
    std::string integration;

    friend bool operator==(const Service&, const Service&) = default;
};

/// The service that `error` says a stored record was written for, when it is such a refusal.
std::optional<Service> refusedService(const VelmoraError& error);

/// The client's refusals of records kept for another service, as this run heard them.
struct Refusals {
    std::vector<VelmoraError> errors;

    /// Keeps `error` when it is such a refusal.
    void hear(const VelmoraError& error);
    std::vector<Service> services() const;
    /// The first refusal that names `service`; nothing when none does.
    const VelmoraError* of(const Service& service) const;
};

/// What the stores still hold for one account scope that was not sent. A record written for a
/// service the client refused in this run is never counted: it stays for that service.
struct Unsent {
    std::size_t messages = 0;
    bool sessionStart = false;
    /// The pending files counted: a pending attachment operation by its key, else a pending
    /// send by its message.
    std::optional<std::string> files;
    std::set<std::string> messageIds;
    /// Whether the files counted belong to a message the service accepted.
    bool filesOfAcceptedMessage = false;
    /// The refused services that records are left for.
    std::vector<Service> otherServices;

    bool empty() const { return messages == 0 && !sessionStart && !files; }
};

/// What is left unsent: of this run's own keys (`run`), or, for a flush, of what was stored
/// when it began (`flushed`), or everything (neither).
boost::asio::awaitable<Unsent> unsent(Stores& stores, const std::string& accountScope,
                                      const std::vector<Service>& refused,
                                      const RunKeys* run = nullptr,
                                      const Unsent* flushed = nullptr);

/// The lines on what stays stored: where, and that --flush sends it (only a store the user
/// named outlives the run). `unconfirmed`: the service may hold it already (its answer could
/// not be read), so the flush sends it again.
std::vector<std::string> unsentDetails(const Unsent& left, const DemoOptions& options,
                                       const std::filesystem::path& directory,
                                       bool unconfirmed = false);

/// "velmora-demo ... --store DIR --flush " and what it `does`, as the user runs it with this
/// run's options (the store named, which only `--store` gives).
std::string flushCommand(const DemoOptions& options, const std::string& does);

/// For a record refused as another service's: which service it stays stored for, and how to
/// send it there.
std::vector<std::string> serviceAdvice(const VelmoraError& error, const DemoOptions& options,
                                       const std::filesystem::path& directory);

} // namespace velmora::demo
