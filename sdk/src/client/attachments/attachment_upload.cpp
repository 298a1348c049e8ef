#include "client/operations.hpp"

#include "client/attachments/attachment_wire_bodies.hpp"
#include "client/send_stage.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "detail/text/text.hpp"
#include "detail/text/url.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

#include <algorithm>
#include <chrono>
#include <set>

namespace velmora::detail {
namespace {

VelmoraError attachmentChanged() {
    return ClientCore::sessionChanged("while the attachment was in flight");
}

bool snapshotHasAttachment(const std::shared_ptr<const VelmoraSnapshot>& snapshot,
                           const std::string& messageId, const std::string& attachmentId) {
    if (!snapshot)
        return false;
    for (const auto& message : snapshot->messages) {
        if (message.id != messageId || !message.attachments)
            continue;
        for (const auto& attachment : *message.attachments) {
            if (attachment.id == attachmentId)
                return true;
        }
    }
    return false;
}

} // namespace

/// The per-file progress of one run: the drafts, the session and message they belong to.
struct Attachments::UploadRun {
    ClientCore& core;
    Attachments& attachments;
    const std::vector<VelmoraAttachmentDraft>& drafts;
    const VelmoraSession& session;
    const std::string& messageId;
    std::int64_t requestGeneration;

    UploadKey keyOf(const VelmoraAttachmentDraft& draft) const {
        return {session.sessionId, messageId, draft.id};
    }
    UploadState* stateOf(const VelmoraAttachmentDraft& draft) const {
        auto found = attachments.uploads_.find(keyOf(draft));
        return found == attachments.uploads_.end() ? nullptr : &found->second;
    }

    ClientCore::Task<std::optional<VelmoraPendingAttachmentSend>> loadStored() const {
        co_await core.persistenceLock().acquire();
        PersistenceLockHold hold(core.persistenceLock());
        co_return co_await core.stores().pendingAttachmentSends->load(
            core.configuration().accountScope());
    }

    ClientCore::Task<void> prepare() const {
        auto stored = co_await loadStored();
        if (!stored) {
            VelmoraPendingAttachmentSend record{.accountScope = core.configuration().accountScope(),
                                                .sessionId = session.sessionId,
                                                .messageId = messageId,
                                                .attachments = drafts,
                                                .uploads = {},
                                                .createdAt = core.internetDateTimeNow()};
            for (const auto& draft : drafts)
                record.uploads.push_back(VelmoraPendingAttachmentUpload{
                    .clientId = draft.id, .intent = std::nullopt, .uploaded = false});
            for (const auto& draft : drafts)
                attachments.refusedAttempts_.erase(keyOf(draft));
            co_await attachments.savePendingSend(std::move(record), requestGeneration);
            co_return;
        }
        if (core.sessions().generation() != requestGeneration)
            throw attachmentChanged();
        if (stored->refusal) {
            // Given up by a run that ended before it was told: told now, never uploaded.
            attachments.givenBackSendOf_ = stored->sessionId;
            throw Outbox::toldWord(*stored->refusal);
        }
        if (stored->sessionId != session.sessionId || stored->messageId != messageId ||
            stored->attachments != drafts) {
            throw VelmoraError(VelmoraErrorCode::requestInProgress,
                               "A different attachment upload is already pending.");
        }
        for (const auto& upload : stored->uploads) {
            const UploadKey key{session.sessionId, messageId, upload.clientId};
            if (upload.intent)
                attachments.uploads_.try_emplace(key, UploadState{*upload.intent, upload.uploaded});
            // Every process's refusals count: the stored number, or this one's if it could not
            // store its last.
            if (upload.refusedAttempts) {
                auto& count = attachments.refusedAttempts_[key];
                count = std::max(count, *upload.refusedAttempts);
            }
        }
    }

    ClientCore::Task<void> persist() const {
        std::vector<VelmoraPendingAttachmentUpload> uploads;
        for (const auto& draft : drafts) {
            const auto* state = stateOf(draft);
            const auto refusals = attachments.refusedAttempts_.find(keyOf(draft));
            uploads.push_back(VelmoraPendingAttachmentUpload{
                .clientId = draft.id,
                .intent = state ? std::optional(state->intent) : std::nullopt,
                .uploaded = state && state->uploaded,
                .refusedAttempts = refusals == attachments.refusedAttempts_.end()
                                       ? std::nullopt
                                       : std::optional(refusals->second)});
        }
        auto stored = co_await loadStored();
        const std::string createdAt = stored ? stored->createdAt : core.internetDateTimeNow();
        co_await attachments.savePendingSend(
            VelmoraPendingAttachmentSend{.accountScope = core.configuration().accountScope(),
                                         .sessionId = session.sessionId,
                                         .messageId = messageId,
                                         .attachments = drafts,
                                         .uploads = std::move(uploads),
                                         .createdAt = createdAt},
            requestGeneration);
    }

    /// The files the service refused for good, by id, and the first refusal: given up, so
    /// that they hold back neither the message's other files nor any later send.
    struct Refused {
        std::set<std::string> ids;
        /// Those of `ids` given up at their bound rather than by one answer.
        std::set<std::string> atBound;
        std::exception_ptr refusal;

        void add(const std::string& id, std::exception_ptr failure) {
            ids.insert(id);
            if (!refusal)
                refusal = std::move(failure);
        }
        void addAtBound(const std::string& id, std::exception_ptr failure) {
            atBound.insert(id);
            add(id, std::move(failure));
        }
    };

    /// Counts `failure` against each of `files` when it is a refusal that counts toward their
    /// bound, and stores the counts; returns the files that reached it.
    ClientCore::Task<std::vector<std::string>>
    countRefusal(const std::vector<const VelmoraAttachmentDraft*>& files,
                 const std::exception_ptr& failure, FileRequest request) const {
        std::vector<std::string> ended;
        if (!countsTowardFileBound(failure, request))
            co_return ended;
        for (const auto* draft : files) {
            if (++attachments.refusedAttempts_[keyOf(*draft)] >= kFileRefusalBound)
                ended.push_back(draft->id);
        }
        co_await persist();
        co_return ended;
    }

    /// States whose intent ran out, by its time or as the service said (`ranOut`, by draft id):
    /// uploaded after all when the message already lists the attachment (the reply was lost),
    /// else forgotten so that a new intent is asked for.
    ClientCore::Task<void> reconcileExpired(const std::set<std::string>& ranOut) const {
        std::vector<const VelmoraAttachmentDraft*> expired;
        for (const auto& draft : drafts) {
            const auto* state = stateOf(draft);
            if (state && !state->uploaded &&
                (ranOut.contains(draft.id) ||
                 isAttachmentIntentExpired(state->intent.expiresAt, core.now())))
                expired.push_back(&draft);
        }
        if (expired.empty())
            co_return;
        co_await core.conversation().load(true);
        for (const auto* draft : expired) {
            auto* state = stateOf(*draft);
            if (!state)
                continue;
            if (snapshotHasAttachment(core.conversation().snapshot(), messageId,
                                      state->intent.attachmentId))
                state->uploaded = true;
            else
                attachments.uploads_.erase(keyOf(*draft));
        }
        co_await persist();
    }

    /// Asks intents for the drafts without one, except those given up. A refused request sets
    /// `named` to the draft its answer names, if it names one of those asked.
    ClientCore::Task<void> requestIntents(const Refused& refused,
                                          std::optional<std::string>& named) const {
        std::vector<VelmoraAttachmentDescriptor> descriptors;
        std::set<std::string> expected;
        for (const auto& draft : drafts) {
            if (!stateOf(draft) && !refused.ids.contains(draft.id)) {
                descriptors.push_back(describeAttachment(draft));
                expected.insert(draft.id);
            }
        }
        if (descriptors.empty())
            co_return;
        auto post = attachments.intentRequest(session, messageId, std::move(descriptors),
                                              requestGeneration);
        // A refusal's answer may name the one file it is about: read here, not by the pipeline.
        post.failedAnswerToCaller = true;
        const auto response = co_await core.requestRaw(std::move(post));
        if (response.statusCode < 200 || response.statusCode > 299 || saysNotOk(response.body)) {
            if (auto id = fileNamedByRefusal(response.body)) {
                for (const auto& asked : expected) {
                    if (text::keyForm(asked) == text::keyForm(*id))
                        named = asked;
                }
            }
            throw parseError(response.body, response.statusCode);
        }
        if (core.sessions().generation() != requestGeneration)
            throw attachmentChanged();
        const auto answer = decodeAnswer<AttachmentIntentResponse>(response);
        auto intents = validateAttachmentIntents(answer.intents, expected);
        for (const auto& draft : drafts) {
            if (!expected.contains(draft.id))
                continue;
            auto found = intents.find(draft.id);
            if (found == intents.end() ||
                isAttachmentIntentExpired(found->second.expiresAt, core.now())) {
                throw VelmoraError(VelmoraErrorCode::http,
                                   "Velmora returned an expired attachment intent.");
            }
            attachments.uploads_.insert_or_assign(keyOf(draft), UploadState{found->second, false});
        }
        co_await persist();
    }

    /// After a failed upload: the upload may have reached the service with its reply lost, which
    /// a fresh snapshot tells. Returns normally when it did; throws otherwise.
    ClientCore::Task<void> recover(const VelmoraAttachmentDraft& draft,
                                   std::exception_ptr failure) const {
        if (core.sessions().generation() != requestGeneration)
            throw attachmentChanged();
        bool reloaded = true;
        try {
            co_await core.conversation().load(true);
        } catch (...) {
            // Without a fresh snapshot the upload counts as failed: its own failure is thrown.
            reloaded = false;
        }
        const auto* state = stateOf(draft);
        if (!reloaded || !state ||
            !snapshotHasAttachment(core.conversation().snapshot(), messageId,
                                   state->intent.attachmentId))
            std::rethrow_exception(failure);
        if (core.sessions().generation() != requestGeneration)
            throw attachmentChanged();
        stateOf(draft)->uploaded = true;
        co_await persist();
    }

    /// The same, giving up the files whose description the service refuses for good (only the
    /// one its answer names, when it names one: the others are asked for again), or that reached
    /// their bound; files with an intent of their own still go up.
    ClientCore::Task<void> requestIntentsOrGiveUp(Refused& refused) const {
        // Each pass gives up at least one file or ends: at most one pass per file.
        for (;;) {
            std::vector<const VelmoraAttachmentDraft*> asked;
            for (const auto& draft : drafts) {
                if (!stateOf(draft) && !refused.ids.contains(draft.id))
                    asked.push_back(&draft);
            }
            std::optional<std::string> named;
            std::exception_ptr failure;
            try {
                co_await requestIntents(refused, named);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure)
                co_return;
            if (named) {
                std::erase_if(asked, [&](const auto* draft) { return draft->id != *named; });
            }
            if (fileFate(failure, FileRequest::intent) == FileFate::givenUp) {
                for (const auto* draft : asked)
                    refused.add(draft->id, failure);
                if (named)
                    continue;
                co_return;
            }
            const auto ended = co_await countRefusal(asked, failure, FileRequest::intent);
            if (ended.empty())
                std::rethrow_exception(failure);
            for (const auto& id : ended)
                refused.addAtBound(id, failure);
        }
    }

    /// Uploads every draft not yet up nor given up. Returns the drafts whose upload address the
    /// service said ran out, to renew when `mayRenew`; otherwise such a failure keeps the files.
    ClientCore::Task<std::set<std::string>> uploadAll(Refused& refused, bool mayRenew) const {
        std::set<std::string> ranOut;
        std::exception_ptr refusedKept;
        for (const auto& draft : drafts) {
            if (refused.ids.contains(draft.id))
                continue;
            const auto* state = stateOf(draft);
            if (!state) {
                throw VelmoraError(VelmoraErrorCode::http,
                                   "Velmora did not retain an attachment intent.");
            }
            if (state->uploaded)
                continue;
            std::exception_ptr failure;
            try {
                co_await attachments.uploadOne(draft, state->intent, session, requestGeneration);
                if (core.sessions().generation() != requestGeneration)
                    throw attachmentChanged();
                stateOf(draft)->uploaded = true;
                co_await persist();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (isCancellation(failure))
                    std::rethrow_exception(failure);
                std::exception_ptr lost;
                try {
                    co_await recover(draft, failure);
                } catch (...) {
                    lost = std::current_exception();
                }
                if (!lost)
                    continue;
                const auto fate = fileFate(lost, FileRequest::upload);
                if (fate == FileFate::givenUp)
                    refused.add(draft.id, lost);
                else if (!(co_await countRefusal({&draft}, lost, FileRequest::upload)).empty())
                    refused.addAtBound(draft.id, lost);
                else if (fate == FileFate::renewed && mayRenew)
                    ranOut.insert(draft.id);
                else if (countsTowardFileBound(lost, FileRequest::upload)) {
                    // A refusal of this file alone: the others still go, and meet their own
                    // answers, so that each file's count grows at every attempt.
                    if (!refusedKept)
                        refusedKept = lost;
                } else
                    std::rethrow_exception(lost);
            }
        }
        if (refusedKept)
            std::rethrow_exception(refusedKept);
        co_return ranOut;
    }

    /// The refusal, naming the files given up; the message itself is the service's.
    VelmoraError givenUp(const Refused& refused) const {
        std::vector<std::string> names;
        for (const auto& draft : drafts) {
            if (refused.ids.contains(draft.id))
                names.push_back(draft.fileName);
        }
        std::string list;
        for (const auto& name : names)
            list += (list.empty() ? "" : ", ") + name;
        // Given up at their bound, the files met the same refusal again and again.
        const std::string why =
            refused.atBound == refused.ids
                ? "The service refused these files " + std::to_string(kFileRefusalBound) +
                      " times, in answers no retry mends, and they were not sent: "
                : std::string("The service refused these files for good, and they were not "
                              "sent: ");
        try {
            std::rethrow_exception(refused.refusal);
        } catch (const VelmoraError& e) {
            return e.withDetail(why + list + ". Refusal: " + e.message())
                .withSendStage(VelmoraSendStage::delivered, false, std::move(names));
        } catch (...) {
            // Only the client's own errors are refusals for good.
        }
        return VelmoraError(VelmoraErrorCode::http, "Velmora request failed.")
            .withSendStage(VelmoraSendStage::delivered, false, std::move(names));
    }

    /// Removes the message's operation, then its upload progress: a run that ends between the
    /// two leaves the progress, which says every file is up, never an operation without it,
    /// whose retry would upload every file again. With files given up (`refusal`), the progress
    /// is marked so first and stays until that is told (`forgetTold`): a run that ends before
    /// leaves it for the next one to tell, and no file of it goes up again.
    ClientCore::Task<void> cleanUp(const std::optional<VelmoraError>& refusal) const {
        const auto& scope = core.configuration().accountScope();
        if (refusal) {
            co_await core.persistenceLock().acquire();
            PersistenceLockHold hold(core.persistenceLock());
            if (core.sessions().generation() != requestGeneration)
                throw attachmentChanged();
            auto stored = co_await core.stores().pendingAttachmentSends->load(scope);
            if (stored && stored->messageId == messageId) {
                stored->refusal = Outbox::storedWord(*refusal);
                co_await core.stores().pendingAttachmentSends->save(std::move(*stored));
                attachments.givenBackSendOf_ = session.sessionId;
            }
        }
        std::optional<VelmoraPendingAttachmentOperation> operation;
        {
            co_await core.persistenceLock().acquire();
            PersistenceLockHold hold(core.persistenceLock());
            operation = co_await core.stores().pendingAttachmentOperations->load(scope);
        }
        if (operation && operation->sessionId == session.sessionId &&
            operation->messageId == messageId) {
            co_await core.persistenceLock().acquire();
            PersistenceLockHold hold(core.persistenceLock());
            if (core.sessions().generation() == requestGeneration)
                co_await core.stores().pendingAttachmentOperations->remove(scope);
        }
        if (!refusal) {
            co_await core.persistenceLock().acquire();
            PersistenceLockHold hold(core.persistenceLock());
            if (core.sessions().generation() == requestGeneration)
                co_await core.stores().pendingAttachmentSends->remove(scope);
        }
        // The message and its files are delivered: a read of the conversation that fails now is
        // told on the event stream (the read does so), as a plain send tells what fails after
        // the service took its message, and the send succeeds.
        std::exception_ptr failure;
        try {
            co_await core.conversation().load(false);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && isCancellation(failure))
            std::rethrow_exception(failure);
    }
};

ClientCore::Task<void> Attachments::upload(std::vector<VelmoraAttachmentDraft> drafts,
                                           std::string messageId) {
    // The message is the service's: a failure keeps its files stored to finish once their
    // progress is, unless it gave them up and said so.
    bool stored = false;
    std::exception_ptr failure;
    try {
        co_await uploadSteps(std::move(drafts), std::move(messageId), stored);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!givesUpFiles(failure))
        failure = withStage(failure, VelmoraSendStage::delivered, stored);
    std::rethrow_exception(failure);
}

ClientCore::Task<void> Attachments::uploadSteps(std::vector<VelmoraAttachmentDraft> drafts,
                                                std::string messageId, bool& stored) {
    const std::int64_t requestGeneration = core_.sessions().generation();
    const VelmoraSession session = core_.sessions().requireCurrent();
    VelmoraInputValidation::requireReference(messageId, "Message id is invalid.");
    validateAttachments(drafts);
    // One process at a time uploads the files of the account scope: never a file twice.
    const auto mark = co_await requireWorkMark();
    if (core_.sessions().generation() != requestGeneration)
        throw attachmentChanged();

    const UploadRun run{core_, *this, drafts, session, messageId, requestGeneration};
    co_await run.prepare();
    stored = true;
    UploadRun::Refused refused;
    // An upload address the service says ran out is renewed the way one the client sees run out
    // is; once in a run, so that a service that keeps saying so leaves the files kept.
    std::set<std::string> ranOut;
    for (bool renewing = false;; renewing = true) {
        co_await run.reconcileExpired(ranOut);
        co_await run.requestIntentsOrGiveUp(refused);
        ranOut = co_await run.uploadAll(refused, !renewing);
        if (ranOut.empty())
            break;
    }
    std::optional<VelmoraError> givenUp;
    if (refused.refusal)
        givenUp = run.givenUp(refused);
    co_await run.cleanUp(givenUp);
    if (givenUp)
        throw *givenUp;
}

ClientCore::Task<void> run(Operation<"uploadAttachments">, ClientCore& core,
                           std::vector<VelmoraAttachmentDraft> drafts, std::string messageId) {
    if (drafts.empty())
        co_return;
    core.sessions().checkResetGuard();
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    co_await core.attachments().upload(std::move(drafts), std::move(messageId));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"uploadAttachments">(Core, Done<void>, std::vector<VelmoraAttachmentDraft>,
                                              std::string);

} // namespace velmora
