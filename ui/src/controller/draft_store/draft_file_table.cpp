#include "controller/draft_store/draft_file_table.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/files/store_file_lock.hpp"

#include <system_error>

namespace velmora::detail {

void foldDraftChanges(DraftChanges& earlier, const DraftChanges& later) {
    for (const auto& [identity, state] : later) {
        earlier.insert_or_assign(identity, state);
    }
}

VelmoraError draftStorageError(std::string_view message) {
    return VelmoraError(VelmoraErrorCode::outboxCorrupt, std::string(message));
}

bool setAsideCorruptDraftFile(const std::filesystem::path& file) {
    std::error_code ec;
    auto aside = file;
    aside += ".corrupt-" + uuidString();
    std::filesystem::rename(file, aside, ec);
    return !ec;
}

DraftFileTable::DraftFileTable(std::filesystem::path file, VelmoraWidgetDraftFileWriter writeFile)
    : file_(std::move(file)), writeFile_(std::move(writeFile)) {}

std::optional<VelmoraError> DraftFileTable::write(const DraftChanges& changes) {
    // Until a write succeeds, its changes go with every later one.
    foldDraftChanges(unwritten_, changes);
    std::optional<StoreFileLock> lock;
    try {
        lock.emplace(StoreFileLock::exclusive(file_));
    } catch (const std::exception&) {
        return draftStorageError(kDraftsSaveFailedMessage);
    }
    if (!tidied_) {
        // No writer of ours is between its temporary file and its rename now.
        removeLeftoverTemporaries(file_);
        tidied_ = true;
    }
    try {
        refresh(lock->generation());
    } catch (const VelmoraError& error) {
        return error;
    }
    DraftStates next = drafts_;
    for (const auto& [identity, state] : unwritten_) {
        if (state) {
            next.insert_or_assign(identity, state);
        } else {
            next.erase(identity);
        }
    }
    try {
        try {
            writeFile_(file_, encodeDraftFile(next));
        } catch (const StoreFileNotSynced&) {
            // The new file is in place: the drafts are kept, only perhaps not past a power cut.
        }
    } catch (const std::exception&) {
        // The old file may or may not be there now: read it again before the next write.
        loaded_ = false;
        return draftStorageError(kDraftsSaveFailedMessage);
    }
    lock->advanceGeneration();
    drafts_ = std::move(next);
    stamp_ = storeFileStamp(file_);
    generation_ = lock->generation();
    unwritten_.clear();
    return std::nullopt;
}

void DraftFileTable::refresh(std::optional<std::uint64_t> generation) {
    const StoreFileStamp stamp = storeFileStamp(file_);
    if (loaded_ && stamp == stamp_ && generation == generation_) {
        return;
    }
    loaded_ = false;
    std::optional<std::string> bytes;
    try {
        bytes = readStoreFile(file_);
    } catch (const std::exception&) {
        // Never guessed at, never written over.
        throw draftStorageError(kDraftsSaveFailedMessage);
    }
    drafts_.clear();
    if (bytes) {
        try {
            drafts_ = decodeDraftFile(*bytes);
        } catch (const std::exception&) {
            // Made undecodable since this process read it: kept aside like one found at the
            // start, and the file starts again from the changes in hand.
            if (!setAsideCorruptDraftFile(file_)) {
                throw draftStorageError(kDraftsSaveFailedMessage);
            }
        }
    }
    loaded_ = true;
    stamp_ = stamp;
    generation_ = generation;
}

} // namespace velmora::detail
