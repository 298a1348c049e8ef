#pragma once

#include "detail/files/store_file.hpp"
#include "detail/text/text_key.hpp"
#include "velmora/error.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::detail {

/// Drafts by conversation identity. An identity is a text (it holds the account scope and the
/// integration a host gave): two spellings of one are one conversation's draft.
using DraftStates = text::TextKeyed<std::shared_ptr<const VelmoraWidgetDraftState>>;
/// Changes to drafts by identity: the new draft, or null where the draft goes.
using DraftChanges = DraftStates;

/// Folds `later` into `earlier`: the later change of an identity wins.
void foldDraftChanges(DraftChanges& earlier, const DraftChanges& later);

/// The drafts file's bytes, decoded; throws when they are not a drafts file. Of members whose
/// identities are spellings of one text, the later stands; `encodeDraftFile` writes each identity
/// in its key form.
DraftStates decodeDraftFile(std::string_view bytes);
/// The drafts file's bytes for `drafts`.
std::string encodeDraftFile(const DraftStates& drafts);

/// "Velmora widget draft storage is corrupt." and its siblings, as `outboxCorrupt` errors.
VelmoraError draftStorageError(std::string_view message);
inline constexpr std::string_view kDraftsUnreadableMessage =
    "Velmora widget draft storage could not be read.";
inline constexpr std::string_view kDraftsCorruptMessage =
    "Velmora widget draft storage is corrupt.";
inline constexpr std::string_view kDraftsSaveFailedMessage =
    "Velmora widget draft storage could not be saved.";

/// Moves the undecodable file at `file` aside ("<name>.corrupt-<uuid>"), for a person to look
/// at; whether it moved.
bool setAsideCorruptDraftFile(const std::filesystem::path& file);

/// The drafts file as other processes may be writing it too: each write takes the file's
/// exclusive lock (the SDK stores' `StoreFileLock`), reads the file again when another process
/// changed it since this object last read or wrote it, applies only this process's changes to
/// the drafts found there and writes them, so a draft another process saved meanwhile stays.
/// Changes whose write failed go again with the next write.
///
/// Used by one thread at a time (the store's writer or its owner, never both at once); it
/// blocks on the lock and the disk.
class DraftFileTable {
public:
    DraftFileTable(std::filesystem::path file, VelmoraWidgetDraftFileWriter writeFile);

    /// Writes `changes` over the drafts the file holds; answers the failure.
    std::optional<VelmoraError> write(const DraftChanges& changes);

private:
    /// Reads the file again unless it is the version last read or written. Throws
    /// `VelmoraError` when something is there that cannot be read.
    void refresh(std::optional<std::uint64_t> generation);

    const std::filesystem::path file_;
    const VelmoraWidgetDraftFileWriter writeFile_;
    DraftStates drafts_;
    bool loaded_ = false;
    StoreFileStamp stamp_;
    std::optional<std::uint64_t> generation_;
    DraftChanges unwritten_;
    bool tidied_ = false;
};

} // namespace velmora::detail
