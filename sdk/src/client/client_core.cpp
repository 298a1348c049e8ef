/*
 * Holds the client's shared machinery: the strand, lock-wait notices relayed from JSON file
 * stores, stopping, operation tracking, the common failure rule, request paths and several
 * prebuilt errors. Notices arrive on store threads and are posted onto the strand before the
 * conversation emits them. Stop and the notice path both check the stopped flag, so nothing new
 * runs after stop. failOperation compares the session generation an operation recorded to decide
 * whether its failure may still touch the loading state and subscribers.
 */
#include "client/client_core.hpp"

#include "detail/rules/lock_wait_notice.hpp"

#include "detail/text/text_key.hpp"
#include "detail/text/url.hpp"
#include "detail/time/date_time.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

namespace velmora::detail {
namespace {

/// Listens to `store` when it is the JSON file store `FileStore`.
template <class FileStore, class Interface>
void listenTo(
    const std::shared_ptr<Interface>& store,
    const std::shared_ptr<const std::function<void(const std::filesystem::path&)>>& listener) {
    // Only the concrete JSON store classes pass this cast; a store of any other type gets no
    // listener.
    if (auto* file = dynamic_cast<FileStore*>(store.get()))
        file->addLockWaitListener(listener);
}

} // namespace

ClientCore::ClientCore(boost::asio::any_io_executor executor, VelmoraClientOptions options)
    : strand_(boost::asio::make_strand(std::move(executor))),
      configuration_(std::move(options.configuration)), transport_(std::move(options.transport)),
      stores_(std::move(options.stores)), clock_(std::move(options.clock)) {}

void ClientCore::listenForLockWaits() {
    // Captures the core weakly, since the core owns this listener and a strong capture would make
    // the core keep itself alive.
    lockWaitListener_ = std::make_shared<const std::function<void(const std::filesystem::path&)>>(
        [weak = weak_from_this()](const std::filesystem::path& lockFile) {
            // On the store's thread: the event is emitted on the strand, by a core still alive.
            const auto self = weak.lock();
            if (!self || self->stopped())
                return;
            // Checked again on the strand, because stop may run between the post and this handler;
            // in that case the notice is dropped.
            boost::asio::post(self->strand_, [self, lockFile] {
                if (self->stopped())
                    return;
                self->conversation_.emit(event::error{lockWaitNotice(lockFile)});
            });
        });
    listenTo<VelmoraJSONFileOutboxStore>(stores_.outbox, lockWaitListener_);
    listenTo<VelmoraJSONSessionStore>(stores_.sessionStore, lockWaitListener_);
    listenTo<VelmoraJSONPendingSessionStartStore>(stores_.pendingSessionStarts, lockWaitListener_);
    listenTo<VelmoraJSONPendingAttachmentStore>(stores_.pendingAttachmentSends, lockWaitListener_);
    listenTo<VelmoraJSONPendingAttachmentOperationStore>(stores_.pendingAttachmentOperations,
                                                         lockWaitListener_);
}

Date ClientCore::now() const {
    return clock_ ? clock_->now() : std::chrono::system_clock::now();
}

std::string ClientCore::internetDateTimeNow() const {
    // Without a clock of the host's the time is read in whole seconds, as
    // `currentInternetDateTime` explains.
    return clock_ ? formatInternetDateTime(clock_->now()) : currentInternetDateTime();
}

void ClientCore::stop() {
    // The exchange lets only the first call post the cancellation; later calls, from any thread,
    // return at once.
    if (stopped_.exchange(true))
        return;
    boost::asio::post(strand_, [self = shared_from_this()] {
        // Copied first: a cancellation may end an operation, and its registration, at once.
        std::vector<std::shared_ptr<OperationCancellation>> running;
        for (const auto& [id, cancellation] : self->operations_)
            running.push_back(cancellation);
        std::vector<std::shared_ptr<boost::asio::cancellation_signal>> requests;
        for (const auto& [key, entry] : self->inFlightRequests_)
            requests.push_back(entry.signal);
        for (const auto& cancellation : running)
            cancellation->emitUnlessFinished(boost::asio::cancellation_type::terminal);
        for (const auto& signal : requests)
            signal->emit(boost::asio::cancellation_type::terminal);
    });
}

std::uint64_t ClientCore::beginOperation(std::shared_ptr<OperationCancellation> cancellation) {
    // The number is taken before the stop check, so a refused operation still uses one up; ids
    // start at 1.
    const std::uint64_t id = ++nextOperation_;
    if (stopped())
        std::rethrow_exception(cancellationError());
    operations_.emplace(id, std::move(cancellation));
    return id;
}

void ClientCore::failOperation(std::exception_ptr error, std::int64_t recordedGeneration,
                               LoadingOnFailure loading) {
    // The operation counts as current only when the caller lets this rule touch the loading state
    // and the session generation has not moved since it was recorded. Otherwise only the rethrow
    // happens.
    const bool current =
        loading != LoadingOnFailure::leftToCaller && sessions_.generation() == recordedGeneration;
    if (isCancellation(error)) {
        if (current)
            conversation_.setLoadingState(VelmoraLoadingState::idle);
        std::rethrow_exception(cancellationError());
    }
    if (current) {
        // Take reconnectingWhenRetryable with a retryable error: the state becomes reconnecting
        // and the error is emitted. The idle check below then fails, because the state is no
        // longer sendingMessage, so it stays reconnecting.
        if (loading == LoadingOnFailure::reconnectingWhenRetryable &&
            isRetryableMutationError(error)) {
            conversation_.setLoadingState(VelmoraLoadingState::reconnecting);
        }
        conversation_.emitError(error);
        if (loading == LoadingOnFailure::idle ||
            conversation_.loadingState() == VelmoraLoadingState::sendingMessage) {
            conversation_.setLoadingState(VelmoraLoadingState::idle);
        }
    }
    std::rethrow_exception(error);
}

std::string ClientCore::widgetPath(std::string_view path) const {
    // Appends the encoded integration id as the first query item, so "/x" with integration "i"
    // gives "/x?integration=i"; any later items must start with "&".
    return std::string(path) +
           "?integration=" + percentEncodeQueryValue(configuration_.integrationId());
}

std::string ClientCore::sessionPath(const std::string& sessionId, std::string_view rest) const {
    // Encodes the session id as one path segment, and rest comes before the query: "s1" with
    // "/commerce/orders" gives "/api/widget/v1/sessions/s1/commerce/orders?integration=i".
    return widgetPath("/api/widget/v1/sessions/" + percentEncodePathSegment(sessionId) +
                      std::string(rest));
}

std::optional<VelmoraError>
ClientCore::refusalOfStored(std::string_view what, const std::optional<std::string>& apiOrigin,
                            const std::optional<std::string>& integrationId) const {
    // A record is sent only to the service it was written for: a later run against another
    // origin (a staging service, a wrong port) or integration leaves it stored.
    if ((!apiOrigin ||
         comparableOrigin(*apiOrigin) == comparableOrigin(configuration_.apiOrigin())) &&
        (!integrationId || text::sameKey(*integrationId, configuration_.integrationId()))) {
        return std::nullopt;
    }
    // An absent origin or integration matches any client. In the message, absent fields print as
    // "(any origin)" and "(any)".
    return VelmoraError(
        VelmoraErrorCode::invalidConfig,
        std::string(what) + " was written for " + apiOrigin.value_or("(any origin)") +
            " (integration " + integrationId.value_or("(any)") + "), not for this client's " +
            configuration_.apiOrigin() + " (integration " + configuration_.integrationId() +
            "); it stays stored for a client of that service.");
}

VelmoraError ClientCore::sessionChanged(std::string_view step) {
    return VelmoraError(VelmoraErrorCode::sessionExpired,
                        "The session changed " + std::string(step) + ".");
}

VelmoraError ClientCore::anotherSessionsAnswer(std::int64_t status) {
    return VelmoraError(VelmoraErrorCode::http, status, std::nullopt,
                        "Velmora answered for another session.");
}

boost::asio::awaitable<bool> isCancelled() {
    auto state = co_await boost::asio::this_coro::cancellation_state;
    co_return state.cancelled() != boost::asio::cancellation_type::none;
}

boost::asio::awaitable<void> enterOperation() {
    // Turns off Asio's automatic throw on cancellation at awaits, so cancellation is seen through
    // the state that isCancelled reads rather than as an exception.
    co_await boost::asio::this_coro::throw_if_cancelled(false);
}

} // namespace velmora::detail
