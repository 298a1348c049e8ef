#include "client/client_core.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/text/url.hpp"
#include "detail/time/date_time.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

namespace velmora::detail {

ClientCore::ClientCore(boost::asio::any_io_executor executor, VelmoraClientOptions options)
    : strand_(boost::asio::make_strand(std::move(executor))),
      configuration_(std::move(options.configuration)), transport_(std::move(options.transport)),
      stores_(std::move(options.stores)), clock_(std::move(options.clock)) {}

Date ClientCore::now() const {
    return clock_ ? clock_->now() : std::chrono::system_clock::now();
}

std::string ClientCore::internetDateTimeNow() const {
    // Without a clock of the host's the time is read in whole seconds, as
    // `currentInternetDateTime` explains.
    return clock_ ? formatInternetDateTime(clock_->now()) : currentInternetDateTime();
}

void ClientCore::stop() {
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

ClientCore::OperationRegistration::OperationRegistration(
    ClientCore& core, std::shared_ptr<OperationCancellation> cancellation)
    : core_(core), id_(++core.nextOperation_) {
    if (core_.stopped())
        std::rethrow_exception(cancellationError());
    core_.operations_.emplace(id_, std::move(cancellation));
}

ClientCore::OperationRegistration::~OperationRegistration() {
    core_.operations_.erase(id_);
}

bool ClientCore::shouldWaitForAssistant() const {
    if (!widgetState().automaticAiAvailable)
        return false;
    return !(conversation().snapshot && conversation().snapshot->support &&
             conversation().snapshot->support->isHandedOver());
}

AsyncStream<VelmoraEvent> ClientCore::events() {
    auto [stream, continuation] = makeAsyncStream<VelmoraEvent>();
    auto id = uuidString();
    subscribers_.emplace(id, continuation);
    continuation.yield(event::loading{conversation().loadingState});
    // The stream may end on any thread; its entry is removed later on the strand, and not at
    // all once the client is gone.
    continuation.setOnTermination([weak = weak_from_this(), strand = strand_, id] {
        boost::asio::post(strand, [weak, id] {
            if (auto self = weak.lock())
                self->subscribers_.erase(id);
        });
    });
    return std::move(stream);
}

void ClientCore::emit(const VelmoraEvent& event) {
    for (const auto& [id, continuation] : subscribers_) {
        continuation.yield(event);
    }
}

void ClientCore::emitError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const VelmoraError& e) {
        emit(event::error{e});
    } catch (const std::exception& e) {
        emit(event::error{VelmoraError(VelmoraErrorCode::network, e.what())});
    } catch (...) {
        emit(event::error{
            VelmoraError(VelmoraErrorCode::network, "The operation couldn't be completed.")});
    }
}

void ClientCore::setLoadingState(VelmoraLoadingState state) {
    conversation().loadingState = state;
    emit(event::loading{state});
}

std::int64_t ClientCore::beginSessionChange() {
    const std::int64_t newGeneration = ++sessionState().generation;
    sessionState().current.reset();
    conversation().snapshot.reset();
    attachmentUploads().clear();
    emit(event::sessionCleared{});
    setLoadingState(VelmoraLoadingState::startingSession);
    return newGeneration;
}

void ClientCore::checkResetGuard() const {
    if (sessionState().resetInProgress) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A session reset is still clearing durable state.");
    }
    if (sessionState().resetFailure)
        throw *sessionState().resetFailure;
}

void ClientCore::failOperation(std::exception_ptr error, std::int64_t recordedGeneration,
                               LoadingOnFailure loading) {
    const bool current = loading != LoadingOnFailure::leftToCaller &&
                         sessionState().generation == recordedGeneration;
    if (isCancellation(error)) {
        if (current)
            setLoadingState(VelmoraLoadingState::idle);
        std::rethrow_exception(cancellationError());
    }
    if (current) {
        if (loading == LoadingOnFailure::reconnectingWhenRetryable &&
            isRetryableMutationError(error)) {
            setLoadingState(VelmoraLoadingState::reconnecting);
        }
        emitError(error);
        if (loading == LoadingOnFailure::idle ||
            conversation().loadingState == VelmoraLoadingState::sendingMessage) {
            setLoadingState(VelmoraLoadingState::idle);
        }
    }
    std::rethrow_exception(error);
}

MutationClaim::MutationClaim(ClientCore& core, VelmoraMutationOwner owner)
    : core_(core), owner_(owner) {
    if (core_.sessionState().mutationOwner) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress, "Another mutation is in progress.");
    }
    core_.sessionState().mutationOwner = owner_;
}

MutationClaim::~MutationClaim() {
    if (core_.sessionState().mutationOwner == owner_)
        core_.sessionState().mutationOwner.reset();
}

std::string ClientCore::widgetPath(std::string_view path) const {
    return std::string(path) +
           "?integration=" + percentEncodeQueryValue(configuration_.integrationId());
}

std::string ClientCore::sessionPath(const std::string& sessionId, std::string_view rest) const {
    return widgetPath("/api/widget/v1/sessions/" + percentEncodePathSegment(sessionId) +
                      std::string(rest));
}

std::optional<VelmoraError>
ClientCore::refusalOfStored(std::string_view what, const std::optional<std::string>& apiOrigin,
                            const std::optional<std::string>& integrationId) const {
    // A record is sent only to the service it was written for: a later run against another
    // origin (a staging service, a wrong port) or integration leaves it stored.
    if ((!apiOrigin || *apiOrigin == configuration_.apiOrigin()) &&
        (!integrationId || *integrationId == configuration_.integrationId())) {
        return std::nullopt;
    }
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
    co_await boost::asio::this_coro::throw_if_cancelled(false);
}

} // namespace velmora::detail
