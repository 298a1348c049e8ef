#include "velmora/ui/widget_draft_store.hpp"

#include "controller/draft_store/draft_file_table.hpp"
#include "controller/draft_store/draft_file_writes.hpp"

#include "detail/files/store_file.hpp"
#include "detail/files/store_file_lock.hpp"
#include "detail/json/enum_text.hpp"
#include "detail/json/json_codec.hpp"
#include "detail/json/model_codecs.hpp"
#include "detail/json/record_codec.hpp"
#include "velmora/client.hpp"
#include "velmora/ui/widget_client.hpp"

#include <boost/asio/post.hpp>
#include <boost/describe/class.hpp>

#include <array>
#include <map>

namespace velmora {

BOOST_DESCRIBE_STRUCT(VelmoraWidgetDraftState, (),
                      (text, idempotencyKey, startedAt, attachments, operation, targetSessionId))

} // namespace velmora

namespace velmora::detail {

template <> struct Codec<VelmoraWidgetDraftOperation> {
    static json::value encode(const VelmoraWidgetDraftOperation& value) {
        return json::string(rawValue(value));
    }
    static VelmoraWidgetDraftOperation decode(const json::value& json, const std::string& path) {
        return decodeEnumText(json, path, &velmoraWidgetDraftOperationFromRawValue);
    }
};

} // namespace velmora::detail

namespace velmora {
namespace {

constexpr std::array<std::string_view, 2> kDraftOperationTexts = {"sessionStart", "message"};

constexpr std::string_view kFileName = "widget-drafts.json";

template <class Client> detail::text::TextKey draftIdentity(const Client& client) {
    return detail::text::TextKey(client.widgetDraftIdentity());
}

// Writes the changes it is handed over the drafts the file holds; runs on either thread, one
// call at a time.
detail::DraftFileWrites::WriteStates fileWriter(std::optional<std::filesystem::path> file,
                                                VelmoraWidgetDraftFileWriter writeFile) {
    if (!file) {
        return
            [](const detail::DraftChanges&) -> std::optional<VelmoraError> { return std::nullopt; };
    }
    return
        [table = std::make_shared<detail::DraftFileTable>(std::move(*file), std::move(writeFile))](
            const detail::DraftChanges& changes) { return table->write(changes); };
}

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetDraftOperation, velmoraWidgetDraftOperationFromRawValue,
                            kDraftOperationTexts)

std::string encodeJSON(const VelmoraWidgetDraftState& value) {
    return detail::encodeRecord(value);
}

VelmoraWidgetDraftState decodeWidgetDraftState(std::string_view json) {
    return detail::decodeRecord<VelmoraWidgetDraftState>(json);
}

template <> VelmoraWidgetDraftState decodeJSON<VelmoraWidgetDraftState>(std::string_view json) {
    return decodeWidgetDraftState(json);
}

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetDraftOperation)

namespace detail {

DraftStates decodeDraftFile(std::string_view bytes) {
    DraftStates drafts;
    for (auto& [identity, state] :
         decodeTextKeyedObject<VelmoraWidgetDraftState>(parseJSON(bytes), "")) {
        drafts.emplace(text::TextKey(identity),
                       std::make_shared<const VelmoraWidgetDraftState>(std::move(state)));
    }
    return drafts;
}

std::string encodeDraftFile(const DraftStates& drafts) {
    json::object file;
    file.reserve(drafts.size());
    for (const auto& [identity, state] : drafts) {
        file.emplace(identity.form(), Codec<VelmoraWidgetDraftState>::encode(*state));
    }
    return writeJSON(file);
}

// The store's state and steps, kept out of the installed header.
class WidgetDraftStoreCore {
public:
    using States = DraftStates;
    using Identity = text::TextKey;

    WidgetDraftStoreCore(std::optional<std::filesystem::path> fileURL,
                         VelmoraWidgetDraftFileWriter writeFile);
    ~WidgetDraftStoreCore();
    WidgetDraftStoreCore(const WidgetDraftStoreCore&) = delete;
    WidgetDraftStoreCore& operator=(const WidgetDraftStoreCore&) = delete;

    void saveInBackground(const VelmoraWidgetDraftState& state, const VelmoraWidgetClient& client,
                          boost::asio::any_io_executor executor,
                          VelmoraWidgetDraftStore::WriteCompletion done);
    std::optional<VelmoraWidgetDraftState> stateFor(const Identity& identity);
    std::optional<VelmoraError> saveFor(const VelmoraWidgetDraftState& state,
                                        const Identity& identity);
    std::optional<VelmoraError> clearFor(const Identity& identity);
    /// Applies `state` to memory; answers the change to write.
    DraftChanges change(const VelmoraWidgetDraftState& state, const Identity& identity);
    /// Whether changes are written to a file.
    bool writesFile() const { return fileURL_ && !persistenceUnavailable_; }
    void loadIfNeeded();
    /// Reads the file again when another process has replaced it since it was last read.
    void refreshIfChanged();
    /// Reads the file; throws `std::system_error` when it cannot, and what the decoder throws.
    std::optional<DraftStates> readFile();
    /// Remembers `changes` as this process's own until the file is known to hold them.
    void keepLocal(const DraftChanges& changes);
    std::optional<VelmoraError> persist(const DraftChanges& changes);

    // Shared with the background writes, which never change a state once handed over.
    States states_;
    std::optional<std::filesystem::path> fileURL_;
    bool loaded_ = false;
    bool persistenceUnavailable_ = false;
    /// The file was read, or a write of it was asked for.
    bool fileExists_ = false;
    /// The version of the file `states_` was last read from.
    StoreFileStamp stamp_;
    /// A change of this process's own that the file may not hold yet: made again over what a
    /// new read finds, until the write that carries it (or a later one) is known to succeed.
    struct LocalChange {
        std::shared_ptr<const VelmoraWidgetDraftState> state; // null: the draft went
        std::uint64_t write = 0;
    };
    text::TextKeyed<LocalChange> local_;
    std::shared_ptr<DraftFileWrites> writes_;
};

} // namespace detail

detail::WidgetDraftStoreCore::WidgetDraftStoreCore(std::optional<std::filesystem::path> fileURL,
                                                   VelmoraWidgetDraftFileWriter writeFile)
    : fileURL_(std::move(fileURL)), writes_(std::make_shared<detail::DraftFileWrites>(
                                        fileWriter(fileURL_, std::move(writeFile)))) {}

detail::WidgetDraftStoreCore::~WidgetDraftStoreCore() {
    // What was typed last reaches the file before the store goes.
    writes_->stop();
}

VelmoraWidgetDraftStore::VelmoraWidgetDraftStore()
    : core_(std::make_unique<detail::WidgetDraftStoreCore>(std::nullopt,
                                                           VelmoraWidgetDraftFileWriter{})) {}

VelmoraWidgetDraftStore::VelmoraWidgetDraftStore(std::filesystem::path fileURL)
    : VelmoraWidgetDraftStore(std::move(fileURL), &detail::writeStoreFileAtomically) {}

VelmoraWidgetDraftStore::VelmoraWidgetDraftStore(std::filesystem::path fileURL,
                                                 VelmoraWidgetDraftFileWriter writeFile)
    : core_(std::make_unique<detail::WidgetDraftStoreCore>(std::move(fileURL),
                                                           std::move(writeFile))) {}

VelmoraWidgetDraftStore::~VelmoraWidgetDraftStore() = default;

const std::optional<VelmoraError>& VelmoraWidgetDraftStore::persistenceError() const {
    return core_->writes_->persistenceError();
}

void VelmoraWidgetDraftStore::waitForPendingWrites() {
    core_->writes_->waitForPendingWrites();
}

const std::optional<std::filesystem::path>& VelmoraWidgetDraftStore::fileURL() const {
    return core_->fileURL_;
}

void VelmoraWidgetDraftStore::saveInBackground(const VelmoraWidgetDraftState& state,
                                               const VelmoraWidgetClient& client,
                                               boost::asio::any_io_executor executor,
                                               WriteCompletion done) {
    core_->saveInBackground(state, client, std::move(executor), std::move(done));
}

void detail::WidgetDraftStoreCore::saveInBackground(const VelmoraWidgetDraftState& state,
                                                    const VelmoraWidgetClient& client,
                                                    boost::asio::any_io_executor executor,
                                                    VelmoraWidgetDraftStore::WriteCompletion done) {
    auto changes = change(state, draftIdentity(client));
    if (!writesFile()) {
        boost::asio::post(std::move(executor), [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    fileExists_ = true;
    writes_->enqueue(changes, std::move(executor), std::move(done));
    keepLocal(changes);
}

const std::shared_ptr<VelmoraWidgetDraftStore>& VelmoraWidgetDraftStore::shared() {
    static const std::shared_ptr<VelmoraWidgetDraftStore> store = [] {
        try {
            return std::make_shared<VelmoraWidgetDraftStore>(
                detail::defaultStoreFileURL(kFileName));
        } catch (const VelmoraError&) {
            // No data directory on this system: drafts live as long as the process.
            return std::make_shared<VelmoraWidgetDraftStore>();
        }
    }();
    return store;
}

std::optional<VelmoraWidgetDraftState>
VelmoraWidgetDraftStore::state(const VelmoraWidgetClient& client) {
    return core_->stateFor(draftIdentity(client));
}
std::optional<VelmoraWidgetDraftState> VelmoraWidgetDraftStore::state(const VelmoraClient& client) {
    return core_->stateFor(draftIdentity(client));
}
std::optional<VelmoraError> VelmoraWidgetDraftStore::save(const VelmoraWidgetDraftState& state,
                                                          const VelmoraWidgetClient& client) {
    return core_->saveFor(state, draftIdentity(client));
}
std::optional<VelmoraError> VelmoraWidgetDraftStore::save(const VelmoraWidgetDraftState& state,
                                                          const VelmoraClient& client) {
    return core_->saveFor(state, draftIdentity(client));
}
std::optional<VelmoraError> VelmoraWidgetDraftStore::clear(const VelmoraWidgetClient& client) {
    return core_->clearFor(draftIdentity(client));
}
std::optional<VelmoraError> VelmoraWidgetDraftStore::clear(const VelmoraClient& client) {
    return core_->clearFor(draftIdentity(client));
}

std::optional<VelmoraWidgetDraftState>
detail::WidgetDraftStoreCore::stateFor(const Identity& identity) {
    loadIfNeeded();
    refreshIfChanged();
    const auto it = states_.find(identity);
    if (it == states_.end()) {
        return std::nullopt;
    }
    return *it->second;
}

detail::DraftChanges detail::WidgetDraftStoreCore::change(const VelmoraWidgetDraftState& state,
                                                          const Identity& identity) {
    loadIfNeeded();
    if (state.text.empty() && state.attachments.empty()) {
        states_.erase(identity);
        return {{identity, nullptr}};
    }
    // A new state object: a background write may still be reading the old one.
    auto stored = std::make_shared<const VelmoraWidgetDraftState>(state);
    states_.insert_or_assign(identity, stored);
    return {{identity, std::move(stored)}};
}

std::optional<VelmoraError>
detail::WidgetDraftStoreCore::saveFor(const VelmoraWidgetDraftState& state,
                                      const Identity& identity) {
    return persist(change(state, identity));
}

std::optional<VelmoraError> detail::WidgetDraftStoreCore::clearFor(const Identity& identity) {
    loadIfNeeded();
    if (fileExists_ && !states_.contains(identity) && writes_->fileIsCurrent()) {
        // The file holds no draft of this identity already: rewriting it would change nothing
        // but cost a wait for the disk (after every delivered message).
        return std::nullopt;
    }
    states_.erase(identity);
    return persist({{identity, nullptr}});
}

std::optional<detail::DraftStates> detail::WidgetDraftStoreCore::readFile() {
    auto bytes = readStoreFile(*fileURL_);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeDraftFile(*bytes);
}

void detail::WidgetDraftStoreCore::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (!fileURL_) {
        return;
    }
    if (!leftoverTemporaries(*fileURL_).empty()) {
        // A temporary file may be another process's write in flight: removed only while no one
        // else holds the lock, and never waited for here.
        if (auto lock = StoreFileLock::tryExclusive(*fileURL_)) {
            removeLeftoverTemporaries(*fileURL_);
        }
    }
    stamp_ = storeFileStamp(*fileURL_);
    std::optional<std::string> bytes;
    try {
        bytes = readStoreFile(*fileURL_);
    } catch (const std::exception&) {
        // Something is there that cannot be read: never guessed at, never written over.
        persistenceUnavailable_ = true;
        writes_->setPersistenceError(draftStorageError(kDraftsUnreadableMessage));
        return;
    }
    if (!bytes) {
        return;
    }
    fileExists_ = true;
    try {
        states_ = decodeDraftFile(*bytes);
    } catch (const std::exception&) {
        states_.clear();
        writes_->setPersistenceError(draftStorageError(kDraftsCorruptMessage));
        // The undecodable file is kept beside the new one, for a person to look at. Only the
        // version read is moved, under the lock; one that another process is replacing is left
        // to the next write, which sets it aside under the lock too.
        auto lock = StoreFileLock::tryExclusive(*fileURL_);
        if (lock && storeFileStamp(*fileURL_) == stamp_ && !setAsideCorruptDraftFile(*fileURL_)) {
            persistenceUnavailable_ = true;
        }
    }
}

void detail::WidgetDraftStoreCore::refreshIfChanged() {
    if (!writesFile()) {
        return;
    }
    const StoreFileStamp stamp = storeFileStamp(*fileURL_);
    if (stamp == stamp_) {
        return;
    }
    std::optional<DraftStates> fresh;
    try {
        fresh = readFile();
    } catch (const std::exception&) {
        // Left to the next write, which reports what it cannot read.
        return;
    }
    States next = fresh ? std::move(*fresh) : States{};
    std::erase_if(local_, [&](const auto& entry) {
        return entry.second.write <= writes_->succeededSequence();
    });
    for (const auto& [identity, change] : local_) {
        if (change.state) {
            next.insert_or_assign(identity, change.state);
        } else {
            next.erase(identity);
        }
    }
    states_ = std::move(next);
    stamp_ = stamp;
}

void detail::WidgetDraftStoreCore::keepLocal(const DraftChanges& changes) {
    for (const auto& [identity, state] : changes) {
        local_.insert_or_assign(identity, LocalChange{state, writes_->lastSequence()});
    }
}

std::optional<VelmoraError> detail::WidgetDraftStoreCore::persist(const DraftChanges& changes) {
    if (!writesFile()) {
        return std::nullopt;
    }
    // After every background write, so the file never goes back to an older state.
    fileExists_ = true;
    auto failure = writes_->write(changes);
    keepLocal(changes);
    return failure;
}

} // namespace velmora
