/*
 * Opens the client's five JSON file stores in one directory and works out what they still hold
 * unsent for one account scope, so the demo can report it and say how to flush it. RunKeys makes
 * the keys a run sends under, so `unsent` can count only that run's records; passing a flush's
 * starting `Unsent` narrows the count instead to what the flush began with. Refusals collects the
 * client's errors that name another service, which `refusedService` parses, and `unsent` sets
 * records written for those services aside. `unsentDetails`, `flushCommand` and `serviceAdvice`
 * turn these results into report lines.
 */
#include "demo_stores.hpp"

#include "velmora/json_value.hpp"

#include <algorithm>
#include <random>
#include <string_view>

namespace velmora::demo {
namespace {

namespace fs = std::filesystem;

/// Whether a record stamped with `apiOrigin` and `integrationId` is one the client refused as
/// `service`'s. A record of no service in particular is any client's to send.
bool writtenFor(const std::optional<std::string>& apiOrigin,
                const std::optional<std::string>& integrationId, const Service& service) {
    // A record stamped with neither an origin nor an integration belongs to no service, so it is
    // never set aside as another's.
    if (!apiOrigin && !integrationId)
        return false;
    // Each stamp that is present must match and an absent one matches anything: a record stamped
    // with an origin alone is refused as `service`'s exactly when the origins are equal.
    return (!apiOrigin || *apiOrigin == service.origin) &&
           (!integrationId || *integrationId == service.integration);
}

/// Whether two texts are one, as the client compares account scopes: canonically equivalent
/// spellings ("Café" composed or with a combining accent) are.
bool sameText(const std::string& a, const std::string& b) {
    return JSONValue(a) == JSONValue(b);
}

} // namespace

// The file names are fixed, so every run given the same directory shares all five stores.
Stores::Stores(const fs::path& directory)
    : outbox(std::make_shared<VelmoraJSONFileOutboxStore>(directory / "outbox.json")),
      pendingStarts(std::make_shared<VelmoraJSONPendingSessionStartStore>(directory /
                                                                          "pending-sessions.json")),
      sessions(std::make_shared<VelmoraJSONSessionStore>(directory / "sessions.json")),
      pendingSends(std::make_shared<VelmoraJSONPendingAttachmentStore>(directory /
                                                                       "pending-attachments.json")),
      pendingOperations(std::make_shared<VelmoraJSONPendingAttachmentOperationStore>(
          directory / "pending-attachment-operations.json")) {}

// The same notice goes to all five stores, so a long wait on any one of their locks reaches the
// caller with a path.
void Stores::onLongLockWait(const std::function<void(const fs::path&)>& notice) {
    outbox->setLockWaitNotice(notice);
    pendingStarts->setLockWaitNotice(notice);
    sessions->setLockWaitNotice(notice);
    pendingSends->setLockWaitNotice(notice);
    pendingOperations->setLockWaitNotice(notice);
}

// Builds "demo-" followed by 32 hex digits, each `random() % 16`, and records the key so that
// `ours` recognises it later.
std::string RunKeys::next() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string key = "demo-";
    for (int i = 0; i < 32; ++i)
        key += kDigits[random() % 16];
    keys.insert(key);
    return key;
}

// Parses "... was written for ORIGIN (integration ID)...": the origin runs from the end of the
// marker to the first " (integration " after it, and the ID runs up to the next ')'. Any code
// other than invalidConfig, or a missing marker, " (integration " or ')', gives nothing.
std::optional<Service> refusedService(const VelmoraError& error) {
    static constexpr std::string_view kWrittenFor = " was written for ";
    static constexpr std::string_view kIntegration = " (integration ";
    const std::string& message = error.message();
    const auto from = message.find(kWrittenFor);
    if (error.code() != VelmoraErrorCode::invalidConfig || from == std::string::npos)
        return std::nullopt;
    const auto originStart = from + kWrittenFor.size();
    const auto originEnd = message.find(kIntegration, originStart);
    if (originEnd == std::string::npos)
        return std::nullopt;
    const auto integrationStart = originEnd + kIntegration.size();
    const auto integrationEnd = message.find(')', integrationStart);
    if (integrationEnd == std::string::npos)
        return std::nullopt;
    return Service{.origin = message.substr(originStart, originEnd - originStart),
                   .integration =
                       message.substr(integrationStart, integrationEnd - integrationStart)};
}

// Only parsable refusals are kept, so `services` and `of` can rely on `refusedService` giving a
// value for each stored error.
void Refusals::hear(const VelmoraError& error) {
    if (refusedService(error))
        errors.push_back(error);
}

// One entry per error heard, in the order heard, so a service that was refused twice appears
// twice.
std::vector<Service> Refusals::services() const {
    std::vector<Service> services;
    for (const auto& error : errors)
        services.push_back(*refusedService(error));
    return services;
}

const VelmoraError* Refusals::of(const Service& service) const {
    for (const auto& error : errors) {
        if (refusedService(error) == service)
            return &error;
    }
    return nullptr;
}

// Each kind of record is filtered the same way: by account scope, by the run's keys when `run` is
// given, by the flush's starting set when `flushed` is given, and finally by refused service. With
// both pointers null, everything for the scope counts.
boost::asio::awaitable<Unsent> unsent(Stores& stores, const std::string& accountScope,
                                      const std::vector<Service>& refused, const RunKeys* run,
                                      const Unsent* flushed) {
    Unsent result;
    // A record the client refused as another service's is that service's: noted, not counted.
    auto keptElsewhere = [&](const auto& record) {
        for (const auto& service : refused) {
            if (!writtenFor(record.apiOrigin, record.integrationId, service))
                continue;
            if (std::find(result.otherServices.begin(), result.otherServices.end(), service) ==
                result.otherServices.end())
                result.otherServices.push_back(service);
            return true;
        }
        return false;
    };
    // Outbox entries are matched by scope here with `sameText`. The other three stores are loaded
    // by `accountScope` directly.
    for (const auto& entry : co_await stores.outbox->load()) {
        if (!sameText(entry.accountScope, accountScope))
            continue;
        // A run counts only ids it made itself. A flush counts only the message ids it counted
        // when it began.
        if ((run && !run->ours(entry.id)) || (flushed && !flushed->messageIds.contains(entry.id)))
            continue;
        if (keptElsewhere(entry))
            continue;
        // What a flush left because another live process is sending it is that process's to
        // report, not this run's.
        if (flushed && !co_await stores.outbox->markSending(entry.id))
            continue;
        // `messageIds` is what a later call receives as `flushed->messageIds`.
        ++result.messages;
        result.messageIds.insert(entry.id);
    }
    // At most one pending session start is held per scope. `keptElsewhere` comes last in the
    // chain, so a start that fails an earlier test never adds its service to `otherServices`.
    const auto start = co_await stores.pendingStarts->load(accountScope);
    result.sessionStart = start && (!run || run->ours(start->idempotencyKey)) &&
                          (!flushed || flushed->sessionStart) && !keptElsewhere(*start);
    // The files are told apart by their operation's key (or, without one, by their message and
    // when the send was made): another run's files that appear meanwhile are not this run's.
    const auto operation = co_await stores.pendingOperations->load(accountScope);
    // `files` is a label, "operation KEY" or "send ID@TIME". A flush compares it with the label it
    // began with, so a different operation or send that appears meanwhile does not match.
    std::optional<std::string> files;
    bool accepted = false;
    // A pending operation takes precedence over a pending send. The operation counts as accepted
    // once it carries a message id, while a pending send always counts as accepted.
    if (operation) {
        files = "operation " + operation->idempotencyKey;
        accepted = operation->messageId.has_value();
    } else if (const auto send = co_await stores.pendingSends->load(accountScope)) {
        files = "send " + send->messageId + "@" + send->createdAt;
        accepted = true;
    }
    // With `run`, only an operation under one of its keys counts, so a pending send without an
    // operation is never counted as a run's own.
    if (files && (!run || (operation && run->ours(operation->idempotencyKey))) &&
        (!flushed || flushed->files == files) && !(operation && keptElsewhere(*operation))) {
        result.files = std::move(files);
        result.filesOfAcceptedMessage = accepted;
    }
    co_return result;
}

// An empty `left` gives no lines. Otherwise the parts are listed in a fixed order, e.g. "the
// session's first message, 2 messages and the files of a send".
std::vector<std::string> unsentDetails(const Unsent& left, const DemoOptions& options,
                                       const fs::path& directory, bool unconfirmed) {
    std::vector<std::string> details;
    if (left.empty())
        return details;
    std::vector<std::string> what;
    if (left.sessionStart)
        what.push_back("the session's first message");
    if (left.messages > 0)
        what.push_back(left.messages == 1 ? "1 message"
                                          : std::to_string(left.messages) + " messages");
    if (left.files)
        what.push_back("the files of a send");
    std::string list;
    // The first item is bare, the last is joined with " and " and the rest with ", ": two items
    // give "A and B", three give "A, B and C".
    for (std::size_t i = 0; i < what.size(); ++i)
        list += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
    const std::string state = unconfirmed ? "not confirmed by the service" : "not sent";
    // Only a directory named with --store outlives the run, so only then is a flush command
    // offered.
    if (options.storeDirectory) {
        details.push_back("Kept in " + directory.string() + ", " + state + ": " + list + ".");
        details.push_back(flushCommand(options, unconfirmed ? "sends it again under its own key, "
                                                              "which the service keeps once"
                                                            : "sends it") +
                          ".");
    } else {
        details.push_back(std::string(unconfirmed ? "Not confirmed by the service" : "Not sent") +
                          ": " + list +
                          ". It was kept only in this run's temporary store, which is gone: run "
                          "with --store DIR to keep it for --flush.");
    }
    return details;
}

// With no origin and no store, this gives "velmora-demo --store DIR --flush " followed by `does`.
// An origin adds "--origin O " in front and a reminder to reuse this run's other options.
std::string flushCommand(const DemoOptions& options, const std::string& does) {
    return "velmora-demo " + (options.origin ? "--origin " + *options.origin + " " : "") +
           "--store " + options.storeDirectory.value_or("DIR") + " --flush " + does +
           (options.origin ? " (with this run's --integration, --account and --token)" : "");
}

// Non-refusals give no lines. A command to send the record there is added only when a store was
// named and the refused origin contains "://".
std::vector<std::string> serviceAdvice(const VelmoraError& error, const DemoOptions& options,
                                       const fs::path& directory) {
    const auto service = refusedService(error);
    if (!service)
        return {};
    std::vector<std::string> advice{"It stays in " + directory.string() + " for " +
                                    service->origin + " (integration " + service->integration +
                                    ")."};
    if (options.storeDirectory && service->origin.find("://") != std::string::npos) {
        advice.push_back("velmora-demo --origin " + service->origin + " --integration " +
                         service->integration + " --store " + *options.storeDirectory +
                         " --flush sends it there (with that run's --account and --token).");
    }
    return advice;
}

} // namespace velmora::demo
