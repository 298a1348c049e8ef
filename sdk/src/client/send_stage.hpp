#pragma once

#include "detail/rules/error_responses.hpp"
#include "velmora/error.hpp"
#include "velmora/models.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::detail {

// How far a failed send of a visitor's message got, said on its error: each send path knows
// which of its steps failed and what it has stored by then, and stamps the failure with it.

/// The stage a step of the send already stamped on `failure`, if any.
inline std::optional<VelmoraSendStage> stageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e.sendStage();
    } catch (...) {
        return std::nullopt;
    }
}

/// `failure` stamped with `stage`; a cancellation and failures of other types go as they are.
inline std::exception_ptr withStage(const std::exception_ptr& failure, VelmoraSendStage stage,
                                    bool filesKept = false,
                                    std::vector<std::string> unsentFiles = {}) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return std::make_exception_ptr(e.withSendStage(stage, filesKept, std::move(unsentFiles)));
    } catch (...) {
        return failure;
    }
}

/// `failure` stamped with `stage` unless a step within the send stamped it already.
inline std::exception_ptr withStageUnlessSaid(const std::exception_ptr& failure,
                                              VelmoraSendStage stage) {
    return stageOf(failure) ? failure : withStage(failure, stage);
}

/// Whether `failure` of a step that came after the service took the message leaves the files
/// given up by that step: the step stamped `delivered` with files named unsent.
inline bool givesUpFiles(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e.sendStage() == VelmoraSendStage::delivered && !e.unsentFiles().empty();
    } catch (...) {
        return false;
    }
}

/// Whether the service refused a request for good: an answer of the 4xx range that no repeat
/// changes (not a timeout, a rate limit or an expired session, nor a refused credential or
/// permission, which a new token or a new upload address may mend).
inline bool refusedForGood(const std::exception_ptr& failure) {
    if (isCancellation(failure) || isRetryableMutationError(failure))
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e.status() && *e.status() >= 400 && *e.status() <= 499 && *e.status() != 401 &&
               *e.status() != 403;
    } catch (...) {
        return false;
    }
}

/// The request for a visitor's file that failed: asking its upload address, or sending its bytes.
enum class FileRequest { intent, upload };

/// What becomes of a file after a request for it failed.
enum class FileFate {
    kept,    // stays stored and goes up on a later run
    renewed, // its upload address ran out: a new one is asked for and the file sent again
    givenUp, // the service refused the file itself and would refuse it again
};

/// The one rule for what a file's failed request leaves. Only a refusal of what the file is (its
/// description or its bytes), or of its message as one the service no longer has, gives it up. An
/// upload address that ran out (410) or that the service no longer knows (404) is renewed, as
/// when the client sees the expiry itself. Anything else leaves the file kept: a timeout, a rate
/// limit, a credential or permission, a conflict, a failure of the service, or no answer at all
/// (see `countsTowardFileBound` for which of these still end it).
inline FileFate fileFate(const std::exception_ptr& failure, FileRequest request) {
    struct Row {
        std::int64_t status;
        FileFate intent;
        FileFate upload;
    };
    static constexpr Row rows[] = {
        {400, FileFate::givenUp, FileFate::givenUp}, // malformed or not what was announced
        {404, FileFate::kept, FileFate::renewed},    // the address is unknown (the message: below)
        {410, FileFate::kept, FileFate::renewed},    // "upload_expired"
        {413, FileFate::givenUp, FileFate::givenUp}, // too large
        {415, FileFate::givenUp, FileFate::givenUp}, // a type the service does not take
        {422, FileFate::givenUp, FileFate::givenUp}, // refused for its content
    };
    if (isCancellation(failure) || isRetryableMutationError(failure))
        return FileFate::kept;
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        // The message the files belong to is gone: no intent will ever be granted for them.
        if (request == FileRequest::intent && e.status() == 404 &&
            e.message() == "message_not_found")
            return FileFate::givenUp;
        for (const auto& row : rows) {
            if (e.status() == row.status)
                return request == FileRequest::intent ? row.intent : row.upload;
        }
    } catch (...) {
        // Only the client's own errors carry the service's answer.
    }
    return FileFate::kept;
}

/// How many answers of the kind `countsTowardFileBound` names a file may get before it is given
/// up: across runs and processes, counted on its stored upload progress.
inline constexpr std::int64_t kFileRefusalBound = 5;

/// Whether a failed request for a file was answered with a refusal that no repeat, new token or
/// wait mends, though it does not give the file up at once: a 404 or 409 on its upload, say, or
/// an address renewed and refused again. Each such answer counts toward `kFileRefusalBound`, so
/// that a file the service keeps refusing so has an end. What a retry may cure never counts: no
/// answer, 5xx, 408, 425, 429, and 401 or 403 until a new token.
inline bool countsTowardFileBound(const std::exception_ptr& failure, FileRequest request) {
    return refusedForGood(failure) && fileFate(failure, request) != FileFate::givenUp;
}

/// The names of `files`, as their sender gave them.
inline std::vector<std::string> namesOf(const std::vector<VelmoraAttachmentDraft>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files)
        names.push_back(file.fileName);
    return names;
}

} // namespace velmora::detail
