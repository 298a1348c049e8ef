#pragma once

#include "client/attachments/attachments.hpp"
#include "client/conversation/conversation.hpp"
#include "client/outbox/outbox.hpp"
#include "client/pipeline_request.hpp"
#include "client/rich/rich_operations.hpp"
#include "client/sessions/sessions.hpp"
#include "client/widget/widget_settings.hpp"
#include "detail/async/operation_spawn.hpp"
#include "detail/rules/error_responses.hpp"
#include "stores/persistence_lock.hpp"
#include "velmora/client_options.hpp"
#include "velmora/configuration.hpp"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::detail {

/// The client actor: its state lives in the components, on `strand`, and every operation runs
/// there as a coroutine. Each `co_await` lets other operations of the same client run, which is
/// why the session generation is compared after every suspension. The core wires the components
/// and holds what they share: strand, configuration, stores, clock, request pipeline and the
/// operations that run.
class ClientCore : public std::enable_shared_from_this<ClientCore> {
public:
    using Strand = boost::asio::strand<boost::asio::any_io_executor>;
    template <class T> using Task = boost::asio::awaitable<T>;

    /// `options` must name every store and the transport (the public constructors check).
    ClientCore(boost::asio::any_io_executor executor, VelmoraClientOptions options);

    const Strand& strand() const { return strand_; }
    /// Has the stores kept in JSON files tell the subscribers when the client has waited over
    /// two seconds for another process to let go of a store's lock: an `error` event naming the
    /// lock file, once per wait. Called once, once the core is shared.
    void listenForLockWaits();
    /// Ends the client's work, from any thread: the operations that run are cancelled, their
    /// requests abandoned, and nothing begins any more.
    void stop();
    bool stopped() const { return stopped_.load(); }

    /// Keeps a running operation where `stop` can cancel it until `endOperation` (on the
    /// strand), under the number it returns. Throws the cancellation once the client stopped.
    std::uint64_t beginOperation(std::shared_ptr<OperationCancellation> cancellation);
    void endOperation(std::uint64_t id) { operations_.erase(id); }

    const VelmoraConfiguration& configuration() const { return configuration_; }
    /// The wall-clock time, from the host's clock when it gave one.
    Date now() const;
    /// The same as an internet date-time, in whole seconds.
    std::string internetDateTimeNow() const;

    // The components.
    Sessions& sessions() { return sessions_; }
    const Sessions& sessions() const { return sessions_; }
    Outbox& outbox() { return outbox_; }
    Conversation& conversation() { return conversation_; }
    const Conversation& conversation() const { return conversation_; }
    WidgetSettings& widget() { return widget_; }
    const WidgetSettings& widget() const { return widget_; }
    Attachments& attachments() { return attachments_; }
    RichOperations& richOperations() { return richOperations_; }

    // The durable stores, every one non-null, and the lock every access holds.
    const VelmoraClientStores& stores() const { return stores_; }
    VelmoraPersistenceLock& persistenceLock() { return persistenceLock_; }

    // The request pipeline: widget API calls, answers checked; signed transfers, any status.
    Task<VelmoraHTTPResponse> requestRaw(PipelineRequest request);
    template <class T> Task<T> request(PipelineRequest request) {
        auto response = co_await requestRaw(std::move(request));
        co_return decodeAnswer<T>(response);
    }
    Task<VelmoraHTTPResponse> rawRequest(RawRequest request);
    /// Ends the requests begun before the cancellation generation `before`.
    void cancelInFlightRequests(std::int64_t before);
    std::size_t inFlightRequestCount() const { return inFlightRequests_.size(); }

    /// What a failed operation does with the loading state while it is still current: returns
    /// it to idle; to idle only from `sendingMessage` (a send whose request failed retryably
    /// left it `reconnecting` until the outbox is flushed); for a send's failed request,
    /// `reconnecting` when a retry can succeed, else as the one before; or leaves it and reports
    /// nothing (the caller keeps its own loading state and reports the failure).
    enum class LoadingOnFailure { idle, idleFromSending, reconnectingWhenRetryable, leftToCaller };
    /// The failure rule of the client's operations: a cancellation returns the loading state to
    /// idle and is thrown again as a fresh cancellation; any other error is reported as an
    /// `error` event, the loading state moves as `loading` says, and the error is thrown
    /// unchanged. Nothing is emitted once the session generation has moved past
    /// `recordedGeneration` (a newer operation owns the state then).
    [[noreturn]] void failOperation(std::exception_ptr error, std::int64_t recordedGeneration,
                                    LoadingOnFailure loading = LoadingOnFailure::idle);

    /// Builds "/api/widget/v1/..." + "?integration=<encoded id>".
    std::string widgetPath(std::string_view path) const;
    std::string sessionPath(const std::string& sessionId, std::string_view rest) const;
    static VelmoraError sessionChanged(std::string_view step);
    /// An answer that names a session or conversation other than the one it was asked for.
    static VelmoraError anotherSessionsAnswer(std::int64_t status);
    /// Nothing when a stored record written for `apiOrigin` and `integrationId` (absent in
    /// records older than these fields) may be sent by this client; else the error that says
    /// whose it is. `what` names the record ("The queued message").
    std::optional<VelmoraError>
    refusalOfStored(std::string_view what, const std::optional<std::string>& apiOrigin,
                    const std::optional<std::string>& integrationId) const;

private:
    /// The one way out: the reset guard, the credentials and the scope's checks and headers.
    Task<VelmoraHTTPResponse> send(VelmoraHTTPRequest request, RequestScope scope);
    Task<VelmoraHTTPResponse> sendTransportRequest(VelmoraHTTPRequest request,
                                                   const RequestScope& scope,
                                                   std::int64_t cancellationGeneration);

    struct InFlightRequest {
        std::int64_t cancellationGeneration = 0;
        std::shared_ptr<boost::asio::cancellation_signal> signal;
    };

    Strand strand_;
    const VelmoraConfiguration configuration_;
    const std::shared_ptr<VelmoraHTTPTransport> transport_;
    const VelmoraClientStores stores_;
    const std::shared_ptr<const VelmoraClock> clock_;
    VelmoraPersistenceLock persistenceLock_;
    Sessions sessions_{*this};
    Outbox outbox_{*this};
    Conversation conversation_{*this};
    WidgetSettings widget_;
    Attachments attachments_{*this};
    RichOperations richOperations_{*this};
    /// The request pipeline's calls in flight, by id, so that a reset can end them.
    std::map<std::string, InFlightRequest> inFlightRequests_;
    /// The operations that run, by a number of their own, so that `stop` can cancel them.
    std::map<std::uint64_t, std::shared_ptr<OperationCancellation>> operations_;
    std::uint64_t nextOperation_ = 0;
    std::atomic<bool> stopped_{false};
    /// What the stores call on a long lock wait; they hold it weakly, so it goes with the core.
    std::shared_ptr<const std::function<void(const std::filesystem::path&)>> lockWaitListener_;
};

} // namespace velmora::detail
