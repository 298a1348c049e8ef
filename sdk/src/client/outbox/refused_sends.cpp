#include "client/client_core.hpp"
#include "client/send_stage.hpp"
#include "detail/text/text.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace velmora::detail {
namespace {

VelmoraError asError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e;
    } catch (const std::exception& e) {
        return VelmoraError(VelmoraErrorCode::network, e.what());
    } catch (...) {
        return VelmoraError(VelmoraErrorCode::network, "The operation couldn't be completed.");
    }
}

/// The word an operation with files keeps: its files named, unless `word` names them already.
VelmoraError operationWord(const VelmoraError& word, const VelmoraPendingAttachmentOperation& op) {
    if (!word.unsentFiles().empty() || op.attachments.empty())
        return word;
    if (word.sendStage() == VelmoraSendStage::delivered)
        return word.withSendStage(VelmoraSendStage::delivered, false, namesOf(op.attachments));
    return Attachments::filesNotSent(std::make_exception_ptr(word), op.attachments);
}

/// The message a pending start keeps, as a flush names a message it gives up.
VelmoraOutboxEntry messageOfStart(const VelmoraPendingSessionStart& start) {
    return {.id = start.idempotencyKey,
            .accountScope = start.accountScope,
            .sessionId = "",
            .requestBody = start.requestBody,
            .input = VelmoraMessageInput{.text = start.input.message,
                                         .idempotencyKey = start.input.idempotencyKey,
                                         .startedAt = start.input.startedAt},
            .createdAt = start.createdAt,
            .attempts = 0,
            .apiOrigin = start.apiOrigin,
            .integrationId = start.integrationId};
}

} // namespace

VelmoraStoredRefusal Outbox::storedWord(const VelmoraError& word) {
    return {.code = word.code(),
            .status = word.status(),
            .message = word.message(),
            .detail = word.detail(),
            .delivered = word.sendStage() == VelmoraSendStage::delivered,
            .unsentFiles = word.unsentFiles()};
}

VelmoraError Outbox::toldWord(const VelmoraStoredRefusal& refusal) {
    VelmoraError word(refusal.code, refusal.status, std::nullopt, refusal.message);
    if (refusal.detail)
        word = word.withDetail(*refusal.detail);
    return word.withSendStage(refusal.delivered ? VelmoraSendStage::delivered
                                                : VelmoraSendStage::notTaken,
                              false, refusal.unsentFiles);
}

ClientCore::Task<Outbox::Marked> Outbox::markRefused(std::string key, std::exception_ptr word,
                                                     std::int64_t requestGeneration,
                                                     bool anyOperation) {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    if (core_.sessions().generation() != requestGeneration)
        co_return Marked{};
    co_return co_await markUnderLock(key, asError(word), anyOperation);
}

ClientCore::Task<Outbox::Marked>
Outbox::markUnderLock(const std::string& key, const VelmoraError& word, bool anyOperation) {
    const std::string& scope = core_.configuration().accountScope();
    const auto& stores = core_.stores();
    Marked marked;
    // The operation first: its word names the files, which the others then name too.
    VelmoraError told = word;
    if (auto op = co_await stores.pendingAttachmentOperations->load(scope);
        op && text::canonicallyEqual(op->idempotencyKey, key) && (anyOperation || !op->messageId)) {
        told = op->refusal ? toldWord(*op->refusal) : operationWord(word, *op);
        marked.files = op->attachments;
        marked.any = true;
        if (!op->refusal) {
            op->refusal = storedWord(told);
            co_await stores.pendingAttachmentOperations->save(std::move(*op));
        }
    }
    if (auto start = co_await stores.pendingSessionStarts->load(scope);
        start && text::canonicallyEqual(start->idempotencyKey, key)) {
        marked.any = true;
        if (!start->refusal) {
            start->refusal = storedWord(told);
            co_await stores.pendingSessionStarts->save(std::move(*start));
        }
    }
    for (auto& entry : co_await stores.outbox->load()) {
        if (!text::canonicallyEqual(entry.id, key) ||
            !text::canonicallyEqual(entry.accountScope, scope))
            continue;
        marked.any = true;
        if (!entry.refusal) {
            entry.refusal = storedWord(told);
            co_await stores.outbox->save(std::move(entry));
        }
    }
    if (marked.any && std::find(marked_.begin(), marked_.end(), key) == marked_.end())
        marked_.push_back(key);
    co_return marked;
}

ClientCore::Task<void> Outbox::forgetTold() {
    co_await forget(std::exchange(marked_, {}));
    try {
        co_await core_.attachments().forgetGivenBack();
    } catch (...) {
        // Given back again, and told again, by the next resume.
    }
}

ClientCore::Task<void> Outbox::forget(std::vector<std::string> keys) {
    if (keys.empty())
        co_return;
    try {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        const std::string& scope = core_.configuration().accountScope();
        const auto& stores = core_.stores();
        const auto told = [&](const std::string& key) {
            return std::any_of(keys.begin(), keys.end(),
                               [&](const auto& k) { return text::canonicallyEqual(k, key); });
        };
        // The operation last: it names the files, which a next process tells when it finds
        // the operation alone.
        for (const auto& entry : co_await stores.outbox->load()) {
            if (entry.refusal && told(entry.id) &&
                text::canonicallyEqual(entry.accountScope, scope))
                co_await stores.outbox->remove(entry.id);
        }
        if (auto start = co_await stores.pendingSessionStarts->load(scope);
            start && start->refusal && told(start->idempotencyKey))
            co_await stores.pendingSessionStarts->remove(scope);
        if (auto op = co_await stores.pendingAttachmentOperations->load(scope);
            op && op->refusal && told(op->idempotencyKey))
            co_await stores.pendingAttachmentOperations->remove(scope);
    } catch (...) {
        // Left marked: never sent, and told again by the next resume or flush, which removes it.
    }
}

ClientCore::Task<bool> Outbox::refusedFilesStored() {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    const std::string& scope = core_.configuration().accountScope();
    const auto& stores = core_.stores();
    if (auto op = co_await stores.pendingAttachmentOperations->load(scope); op && op->refusal)
        co_return true;
    const auto send = co_await stores.pendingAttachmentSends->load(scope);
    co_return send && send->refusal;
}

ClientCore::Task<void> Outbox::tellUntold() {
    const std::int64_t generation = core_.sessions().generation();
    // By key: the word (the operation's, which names the files, before the others') and the
    // message given up.
    struct Untold {
        VelmoraError word;
        std::optional<VelmoraOutboxEntry> message;
        int rank = 0;
    };
    std::vector<std::pair<std::string, Untold>> untold;
    // A record another live process is sending or settling is that process's to tell: the marks
    // it holds keep this one off it.
    const auto startMark = co_await core_.sessions().markStart();
    // The work mark makes a file send in another process fail as busy: take it only where
    // files given up wait to be told. One marked after this look is told by the next resume.
    std::optional<std::shared_ptr<void>> workMark;
    if (co_await refusedFilesStored())
        workMark = co_await core_.attachments().markWork();
    std::vector<std::shared_ptr<void>> entryMarks;
    std::optional<VelmoraPendingAttachmentSend> givenUpFiles;
    const auto note = [&](const std::string& key, Untold found) {
        auto at = std::find_if(untold.begin(), untold.end(), [&](const auto& each) {
            return text::canonicallyEqual(each.first, key);
        });
        if (at == untold.end())
            untold.emplace_back(key, std::move(found));
        else if (found.rank > at->second.rank)
            at->second = std::move(found);
    };
    {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        if (core_.sessions().generation() != generation)
            co_return;
        const std::string& scope = core_.configuration().accountScope();
        const auto& stores = core_.stores();
        const auto own = [&](const auto& record) {
            return !core_.refusalOfStored("The refused send", record.apiOrigin,
                                          record.integrationId);
        };
        if (workMark) {
            if (auto op = co_await stores.pendingAttachmentOperations->load(scope);
                op && op->refusal && own(*op))
                note(op->idempotencyKey, {toldWord(*op->refusal), Attachments::messageOf(*op), 2});
        }
        if (auto start = co_await stores.pendingSessionStarts->load(scope);
            startMark && start && start->refusal && own(*start))
            note(start->idempotencyKey, {toldWord(*start->refusal), messageOfStart(*start), 1});
        for (const auto& loaded : co_await stores.outbox->load()) {
            if (!loaded.refusal || !own(loaded) ||
                !text::canonicallyEqual(loaded.accountScope, scope))
                continue;
            auto marked = co_await stores.outbox->markStored(loaded.id);
            if (!marked || !marked->entry.refusal)
                continue;
            entryMarks.push_back(std::move(marked->hold));
            auto word = toldWord(*marked->entry.refusal);
            marked->entry.refusal.reset();
            note(loaded.id, {std::move(word), std::move(marked->entry), 0});
        }
        // Files given up while their message is delivered: the message's operation, which
        // would upload them again, goes before they are told.
        if (auto send =
                workMark ? co_await stores.pendingAttachmentSends->load(scope) : std::nullopt;
            send && send->refusal) {
            if (auto op = co_await stores.pendingAttachmentOperations->load(scope);
                op && op->messageId == send->messageId && op->sessionId == send->sessionId)
                co_await stores.pendingAttachmentOperations->remove(scope);
            givenUpFiles = std::move(send);
        }
        // Whatever else would send one of them again is marked before it is told.
        for (const auto& [key, found] : untold) {
            const bool delivered = found.word.sendStage() == VelmoraSendStage::delivered;
            (void)co_await markUnderLock(key, found.word, delivered);
        }
    }
    std::vector<std::string> told;
    for (auto& [key, found] : untold) {
        core_.conversation().emitError(std::make_exception_ptr(found.word), found.message);
        std::erase_if(marked_, [&](const auto& k) { return text::canonicallyEqual(k, key); });
        told.push_back(key);
    }
    co_await forget(std::move(told));
    if (givenUpFiles)
        co_await forgetGivenUpFiles(std::move(*givenUpFiles));
}

ClientCore::Task<void> Outbox::forgetGivenUpFiles(VelmoraPendingAttachmentSend told) {
    core_.conversation().emitError(std::make_exception_ptr(toldWord(*told.refusal)), std::nullopt);
    try {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        auto& sends = *core_.stores().pendingAttachmentSends;
        const std::string& scope = core_.configuration().accountScope();
        if (auto send = co_await sends.load(scope);
            send && send->refusal && send->messageId == told.messageId)
            co_await sends.remove(scope);
    } catch (...) {
        // Left marked: never uploaded, and told again by the next resume or flush.
    }
}

ClientCore::Task<void> Outbox::forgetEntry(std::string id) {
    try {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        for (const auto& entry : co_await core_.stores().outbox->load()) {
            if (entry.refusal && text::canonicallyEqual(entry.id, id) &&
                text::canonicallyEqual(entry.accountScope, core_.configuration().accountScope()))
                co_await core_.stores().outbox->remove(entry.id);
        }
    } catch (...) {
        // Left marked: never sent, and told again by the next resume or flush, which removes it.
    }
}

} // namespace velmora::detail
