#include "velmora/json_file_stores.hpp"

#include "detail/files/json_file_store.hpp"
#include "detail/files/sending_mark.hpp"
#include "detail/json/durable_record_codecs.hpp"
#include "detail/json/json_segments.hpp"
#include "detail/json/model_codecs.hpp"
#include "detail/text/text.hpp"
#include "stores/entry_arena.hpp"

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using detail::json::value;

/// One outbox entry beside its JSON text: the bytes a save writes for it, either as the file
/// held them when it was read or as the entry was encoded when it was saved.
struct OutboxItem {
    std::string json;
    VelmoraOutboxEntry entry;
    /// Where `json` starts in the table's file image, while that image is current.
    std::size_t at = 0;
};

/// The outbox's entries in the order they were first saved (the order they were queued in),
/// each with its JSON text, so that a save encodes only the entry it changes. The index keeps no
/// positions: removing an entry costs the same however many follow it; it knows each entry by
/// its id in key form (`text::keyForm`), as the in-memory outbox does, so canonically equivalent
/// spellings of an id name one entry. The table is never copied: a change is written from the
/// table and the change beside it, then made in place.
///
/// The table also keeps the file's bytes as last written (its image), with each entry's place in
/// them: a save writes the image around its entry's new text without gathering the entries'
/// texts again, and a save that appends an entry or rewrites one at its length keeps the image
/// current. Any other change lets it go; the next save makes it again from the entries.
class OutboxTable {
public:
    OutboxTable() = default;
    OutboxTable(OutboxTable&&) = default;
    OutboxTable& operator=(OutboxTable&&) = default;
    OutboxTable(const OutboxTable&) = delete;
    OutboxTable& operator=(const OutboxTable&) = delete;

    /// Replaces the entry with the same id where it stands, else appends it.
    void upsert(OutboxItem item) {
        std::string key = detail::text::keyForm(item.entry.id);
        upsert(std::move(key), std::move(item));
    }

    /// `upsert(item)` where `key` is the item's id in key form already.
    void upsert(std::string key, OutboxItem item) {
        if (auto found = index_.find(key); found != index_.end()) {
            OutboxItem& stored = *found->second;
            if (imageCurrent_ && item.json.size() == stored.json.size()) {
                std::copy(item.json.begin(), item.json.end(),
                          image_.begin() + static_cast<std::ptrdiff_t>(stored.at));
                item.at = stored.at;
            } else {
                imageCurrent_ = false;
            }
            stored = std::move(item);
            return;
        }
        if (imageCurrent_) {
            // The closing bracket gives way to the new entry; an allocation failing halfway
            // leaves the image let go, never wrong.
            imageCurrent_ = false;
            image_.pop_back();
            if (!items_.empty()) {
                image_ += ',';
            }
            item.at = image_.size();
            image_ += item.json;
            image_ += ']';
            imageCurrent_ = true;
        }
        append(std::move(key), std::move(item));
    }

    void reserve(std::size_t count) { index_.reserve(count); }

    /// The entry whose id is `id` in key form, if any.
    const OutboxItem* find(std::string_view id) const {
        auto found = index_.find(detail::text::keyForm(id));
        return found == index_.end() ? nullptr : &*found->second;
    }

    void erase(std::string_view id) {
        if (auto found = index_.find(detail::text::keyForm(id)); found != index_.end()) {
            const auto at = found->second;
            index_.erase(found);
            items_.erase(at);
            imageCurrent_ = false;
        }
    }

    std::vector<VelmoraOutboxEntry> entries() const {
        std::vector<VelmoraOutboxEntry> result;
        result.reserve(items_.size());
        for (const auto& item : items_) {
            result.push_back(item.entry);
        }
        return result;
    }

    /// The bytes of the array of entries.
    void write(std::string& out) const {
        if (imageCurrent_) {
            out += image_;
            return;
        }
        std::size_t size = 2 + items_.size();
        for (const auto& item : items_) {
            size += item.json.size();
        }
        out.reserve(out.size() + size);
        out += '[';
        bool first = true;
        for (const auto& item : items_) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += item.json;
        }
        out += ']';
    }

    /// The pieces of the array once the entry `id`, whose text is `json`, is saved, the table's
    /// entries unchanged. They point into the table's image and `json`.
    void writeWithSaved(std::string_view id, std::string_view json,
                        std::vector<std::string_view>& out) {
        const std::string_view image = currentImage();
        if (const OutboxItem* replaced = find(id)) {
            out.push_back(image.substr(0, replaced->at));
            out.push_back(json);
            out.push_back(image.substr(replaced->at + replaced->json.size()));
            return;
        }
        // The array's closing bracket gives way to the new entry.
        out.push_back(image.substr(0, image.size() - 1));
        if (!items_.empty()) {
            out.emplace_back(",");
        }
        out.push_back(json);
        out.emplace_back("]");
    }

    /// The pieces of the array once the entry `id` is removed, the table's entries unchanged.
    void writeWithRemoved(std::string_view id, std::vector<std::string_view>& out) {
        const std::string_view image = currentImage();
        const OutboxItem* removed = find(id);
        if (!removed) {
            out.push_back(image);
            return;
        }
        // The entry goes with the comma before it, or the first entry with the comma after it.
        std::size_t from = removed->at;
        std::size_t to = removed->at + removed->json.size();
        if (from > 1) {
            --from;
        } else if (to + 1 < image.size()) {
            ++to;
        }
        out.push_back(image.substr(0, from));
        out.push_back(image.substr(to));
    }

private:
    using Items = std::list<OutboxItem>;

    void append(std::string key, OutboxItem item) {
        items_.push_back(std::move(item));
        try {
            index_.emplace(std::move(key), std::prev(items_.end()));
        } catch (...) {
            items_.pop_back();
            imageCurrent_ = false;
            throw;
        }
    }

    /// The image, made again from the entries when a change let it go.
    std::string_view currentImage() {
        if (!imageCurrent_) {
            // Sized first, so that a failed allocation leaves it as it was: let go.
            std::size_t size = 2 + items_.size();
            for (const auto& item : items_) {
                size += item.json.size();
            }
            image_.clear();
            image_.reserve(size);
            image_ += '[';
            for (auto& item : items_) {
                if (image_.size() > 1) {
                    image_ += ',';
                }
                item.at = image_.size();
                image_ += item.json;
            }
            image_ += ']';
            imageCurrent_ = true;
        }
        return image_;
    }

    Items items_;
    /// Each entry's item, by its id in key form.
    std::unordered_map<std::string, Items::iterator> index_;
    /// The array's bytes with every entry's text at its `at`, while `imageCurrent_`.
    std::string image_;
    bool imageCurrent_ = false;
};

/// A save of one entry: encoded once, written beside the table, then moved into it.
struct OutboxSave {
    VelmoraOutboxEntry entry;
    /// The entry's JSON text once encoded (never empty then).
    std::string json{};

    const std::string& encoded() {
        if (json.empty()) {
            json = detail::writeJSON(detail::Codec<VelmoraOutboxEntry>::encode(entry));
        }
        return json;
    }
    void writeApplied(OutboxTable& table, std::vector<std::string_view>& out) {
        table.writeWithSaved(entry.id, encoded(), out);
    }
    void apply(OutboxTable& table) {
        encoded();
        table.upsert(OutboxItem{std::move(json), std::move(entry)});
    }
    /// The same change made again, on a table read afresh.
    void operator()(OutboxTable& table) { table.upsert(OutboxItem{encoded(), entry}); }
};

/// The removal of one entry.
struct OutboxRemoval {
    std::string id;

    void writeApplied(OutboxTable& table, std::vector<std::string_view>& out) const {
        table.writeWithRemoved(id, out);
    }
    void apply(OutboxTable& table) const { table.erase(id); }
    void operator()(OutboxTable& table) const { table.erase(id); }
};

/// The outbox file: an array of entries in the order they were queued. That order is the
/// outbox's: a clock set back between two messages must not swap them.
struct OutboxFormat {
    using Table = OutboxTable;
    static constexpr std::string_view fileName = "outbox.json";
    static constexpr std::string_view corruptMessage =
        "Velmora pending message storage is corrupt.";
    static constexpr std::string_view saveFailedMessage =
        "Velmora pending message storage could not be saved.";

    /// Each entry keeps the exact bytes the file gives it, so a later save writes them back
    /// unchanged instead of encoding every entry again; each is still read in full, strictly.
    static Table decodeText(std::string_view text) {
        auto elements = detail::scanArrayElements(text);
        if (!elements) {
            detail::throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, "",
                                  "The outbox is not a JSON array.");
        }
        Table table;
        table.reserve(elements->size());
        std::size_t index = 0;
        // Each id in key form, with the spelling it was first read in, once it was read once.
        std::unordered_map<std::string, std::optional<std::string>> firstSpellings;
        firstSpellings.reserve(elements->size());
        // Each entry's parsed value lives only while it is decoded.
        detail::EntryArena arena;
        for (const auto element : *elements) {
            VelmoraOutboxEntry entry = arena.readEntry([&](detail::json::storage_ptr storage) {
                // One level of nesting is the array's.
                const auto parsed =
                    detail::parseJSON(element, {.maxDepth = detail::kMaxJSONDepth - 1,
                                                .storage = std::move(storage)});
                return detail::Codec<VelmoraOutboxEntry>::decode(parsed,
                                                                 detail::childPath("", index++));
            });
            std::string id = entry.id;
            // An entry laid out with white space (by hand, say) is written compactly again.
            std::string json =
                isCompact(element)
                    ? std::string(element)
                    : detail::writeJSON(detail::Codec<VelmoraOutboxEntry>::encode(entry));
            // The same id twice is no file this store writes. Two spellings of one id are what
            // a store that told them apart wrote: the later one stands, as its save would have
            // replaced the earlier. Such a store never wrote one spelling twice, nor one id a
            // third time, whatever spellings stood between.
            std::string key = detail::text::keyForm(id);
            const auto [seen, first] = firstSpellings.try_emplace(key, id);
            if (!first) {
                if (!seen->second || *seen->second == id) {
                    detail::throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, "",
                                          "Two outbox entries share the id \"" + id + "\".");
                }
                seen->second.reset(); // read twice: a third time is one too many
            }
            table.upsert(std::move(key), OutboxItem{std::move(json), std::move(entry)});
        }
        return table;
    }
    static void write(const Table& table, std::string& out) { table.write(out); }

    /// Whether `element` has no white space outside its strings.
    static bool isCompact(std::string_view element) {
        bool inString = false;
        bool escaped = false;
        for (const char c : element) {
            if (escaped) {
                escaped = false;
            } else if (inString) {
                escaped = c == '\\';
                inString = c != '"';
            } else if (c == '"') {
                inString = true;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                return false;
            }
        }
        return true;
    }
};

/// What a file of records kept per account scope is called, and what its errors call it.
struct ScopedFileNames {
    std::string_view file;
    std::string_view storage;
};

template <class Record> constexpr ScopedFileNames scopedFileNames() {
    if constexpr (std::is_same_v<Record, VelmoraSession>)
        return {"sessions.json", "session"};
    else if constexpr (std::is_same_v<Record, VelmoraPendingSessionStart>)
        return {"pending-sessions.json", "pending session"};
    else if constexpr (std::is_same_v<Record, VelmoraPendingAttachmentSend>)
        return {"pending-attachments.json", "pending attachment"};
    else {
        static_assert(std::is_same_v<Record, VelmoraPendingAttachmentOperation>);
        return {"pending-attachment-operations.json", "pending attachment operation"};
    }
}

/// The other files: an object from account scope to the one record kept for it. The table knows
/// each scope in key form (`text::keyForm`), as the in-memory stores do, and writes it so.
template <class Record> struct ScopedFormat {
    using Table = std::map<std::string, Record>;
    static constexpr std::string_view fileName = scopedFileNames<Record>().file;
    static inline const std::string corruptMessage =
        "Velmora " + std::string(scopedFileNames<Record>().storage) + " storage is corrupt.";
    static inline const std::string saveFailedMessage =
        "Velmora " + std::string(scopedFileNames<Record>().storage) +
        " storage could not be saved.";

    /// Canonically equivalent member names, which a store that told them apart wrote, are one
    /// scope: the later member stands, as for a member name repeated.
    static Table decode(const value& json) {
        Table table;
        for (auto& [scope, record] : detail::decodeTextKeyedObject<Record>(json, "")) {
            table.emplace(detail::text::keyForm(scope), std::move(record));
        }
        return table;
    }
    static void write(const Table& table, std::string& out) {
        detail::writeJSON(out, detail::Codec<Table>::encode(table));
    }
};

/// The hold of a sending mark `store` took, if it took one.
template <class Store>
std::optional<std::shared_ptr<void>> heldMark(Store& store,
                                              std::optional<detail::SendingMark> mark) {
    if (!mark) {
        return std::nullopt;
    }
    // Letting go of the mark removes its lock file: never on the caller's executor.
    return store.heldForFileThread(std::move(*mark));
}

} // namespace

// Each public store is a thin face over the one generic file store.

class VelmoraJSONFileOutboxStore::Impl : public detail::JSONFileStore<OutboxFormat> {
    using JSONFileStore::JSONFileStore;
};

VelmoraJSONFileOutboxStore::VelmoraJSONFileOutboxStore(std::optional<std::filesystem::path> fileURL)
    : impl_(std::make_unique<Impl>(std::move(fileURL))) {}

VelmoraJSONFileOutboxStore::~VelmoraJSONFileOutboxStore() = default;

bool VelmoraJSONFileOutboxStore::mayNotSurvivePowerCut() const noexcept {
    return impl_->mayNotSurvivePowerCut();
}

void VelmoraJSONFileOutboxStore::setLockWaitNotice(
    std::function<void(const std::filesystem::path&)> notice) {
    impl_->setLockWaitNotice(std::move(notice));
}

void VelmoraJSONFileOutboxStore::addLockWaitListener(detail::LockWaitListener listener) {
    impl_->addLockWaitListener(std::move(listener));
}

boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> VelmoraJSONFileOutboxStore::load() {
    return impl_->read([](const OutboxTable& table) { return table.entries(); });
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::save(VelmoraOutboxEntry entry) {
    return impl_->change(OutboxSave{std::move(entry)});
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::remove(std::string id) {
    return impl_->change(OutboxRemoval{std::move(id)});
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::removeAccepted(std::string id) {
    return impl_->changeLater(OutboxRemoval{std::move(id)});
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::writeAcceptedRemovals() {
    return impl_->writeDeferred();
}

boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
VelmoraJSONFileOutboxStore::markSending(std::string id) {
    // One mark for every spelling of the id.
    auto mark = co_await impl_->beside(
        [key = detail::text::keyForm(id)](const std::filesystem::path& file) {
            return detail::SendingMark::tryTake(file, key);
        });
    co_return heldMark(*impl_, std::move(mark));
}

boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
VelmoraJSONFileOutboxStore::markStored(std::string id) {
    struct Found {
        detail::SendingMark mark;
        std::optional<VelmoraOutboxEntry> entry;
    };
    auto found = co_await impl_->besidePeeking(
        [key = detail::text::keyForm(id)](const std::filesystem::path& file,
                                          const auto& table) -> std::optional<Found> {
            auto mark = detail::SendingMark::tryTake(file, key);
            if (!mark) {
                return std::nullopt;
            }
            // Read once marked: whoever held the mark before stored the entry's fate first.
            const OutboxItem* item = table().find(key);
            return Found{std::move(*mark), item ? std::optional(item->entry) : std::nullopt};
        });
    if (!found) {
        co_return std::nullopt;
    }
    auto hold = heldMark(*impl_, std::optional(std::move(found->mark)));
    if (!found->entry) {
        co_return std::nullopt;
    }
    co_return VelmoraMarkedOutboxEntry{.entry = std::move(*found->entry), .hold = std::move(*hold)};
}

boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
VelmoraJSONFileOutboxStore::saveForSending(VelmoraOutboxEntry entry) {
    std::string key = detail::text::keyForm(entry.id);
    // Marked while the file's lock is held: no other process reads the entry unmarked.
    auto mark = co_await impl_->changeThenBeside(
        OutboxSave{std::move(entry)}, [key = std::move(key)](const std::filesystem::path& file) {
            return detail::SendingMark::tryTake(file, key);
        });
    co_return heldMark(*impl_, std::move(mark));
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::removeAbandonedMarks() {
    auto ids = co_await impl_->read([](const OutboxTable& table) {
        std::vector<std::string> stored;
        for (auto& entry : table.entries()) {
            stored.push_back(detail::text::keyForm(entry.id));
        }
        return stored;
    });
    co_await impl_->beside([ids = std::move(ids)](const std::filesystem::path& file) {
        detail::SendingMark::removeAbandoned(file, ids);
        return true;
    });
}

namespace {

/// What the four stores of one record per account scope share: their file, and their operations
/// by account scope.
template <class Record> class ScopedFileStore : public detail::JSONFileStore<ScopedFormat<Record>> {
    using Base = detail::JSONFileStore<ScopedFormat<Record>>;

public:
    using Base::Base;

    boost::asio::awaitable<std::optional<Record>> load(std::string accountScope) {
        return this->read([key = detail::text::keyForm(accountScope)](const auto& table) {
            auto found = table.find(key);
            return found == table.end() ? std::nullopt : std::optional(found->second);
        });
    }

    boost::asio::awaitable<void> put(std::string accountScope, Record record) {
        return this->change([key = detail::text::keyForm(accountScope), record = std::move(record)](
                                auto& table) { table.insert_or_assign(key, record); });
    }

    boost::asio::awaitable<void> remove(std::string accountScope) {
        return this->change(
            [key = detail::text::keyForm(accountScope)](auto& table) { table.erase(key); });
    }

    /// Puts `record` unless one is kept for `accountScope`, under one hold of the file's lock;
    /// returns the one kept (then nothing is written).
    boost::asio::awaitable<std::optional<Record>> putIfAbsent(std::string accountScope,
                                                              Record record) {
        auto kept = std::make_shared<std::optional<Record>>();
        co_await this->change([key = detail::text::keyForm(accountScope),
                               record = std::move(record), kept](auto& table) {
            if (auto found = table.find(key); found != table.end()) {
                *kept = found->second;
                return false;
            }
            table.emplace(key, record);
            return true;
        });
        co_return std::move(*kept);
    }

    /// A sending mark (as the outbox's) of `accountScope`'s record beside the file.
    boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markScope(std::string accountScope) {
        // One mark for every spelling of the scope.
        auto mark = co_await this->beside(
            [key = detail::text::keyForm(accountScope)](const std::filesystem::path& file) {
                return detail::SendingMark::tryTake(file, key);
            });
        co_return heldMark(*this, std::move(mark));
    }

    /// Removes the lock files of marks of account scopes without a record whose holders ended.
    boost::asio::awaitable<void> removeAbandonedScopeMarks() {
        auto scopes = co_await this->read([](const auto& table) {
            std::vector<std::string> stored;
            for (const auto& [scope, record] : table) {
                stored.push_back(scope);
            }
            return stored;
        });
        co_await this->beside([scopes = std::move(scopes)](const std::filesystem::path& file) {
            detail::SendingMark::removeAbandoned(file, scopes);
            return true;
        });
    }
};

} // namespace

// Each public store of one record per account scope over its `ScopedFileStore`: the members they
// all have. The destructor is the key function: the type information and the vtable live in the
// library.
#define VELMORA_JSON_SCOPED_STORE(Store, Record)                                                   \
    class Store::Impl : public ScopedFileStore<Record> {                                           \
        using ScopedFileStore::ScopedFileStore;                                                    \
    };                                                                                             \
    Store::Store(std::optional<std::filesystem::path> fileURL)                                     \
        : impl_(std::make_unique<Impl>(std::move(fileURL))) {}                                     \
    Store::~Store() = default;                                                                     \
    boost::asio::awaitable<std::optional<Record>> Store::load(std::string accountScope) {          \
        return impl_->load(std::move(accountScope));                                               \
    }                                                                                              \
    boost::asio::awaitable<void> Store::remove(std::string accountScope) {                         \
        return impl_->remove(std::move(accountScope));                                             \
    }                                                                                              \
    bool Store::mayNotSurvivePowerCut() const noexcept {                                           \
        return impl_->mayNotSurvivePowerCut();                                                     \
    }                                                                                              \
    void Store::setLockWaitNotice(std::function<void(const std::filesystem::path&)> notice) {      \
        impl_->setLockWaitNotice(std::move(notice));                                               \
    }                                                                                              \
    void Store::addLockWaitListener(detail::LockWaitListener listener) {                           \
        impl_->addLockWaitListener(std::move(listener));                                           \
    }

VELMORA_JSON_SCOPED_STORE(VelmoraJSONSessionStore, VelmoraSession)
VELMORA_JSON_SCOPED_STORE(VelmoraJSONPendingSessionStartStore, VelmoraPendingSessionStart)
VELMORA_JSON_SCOPED_STORE(VelmoraJSONPendingAttachmentStore, VelmoraPendingAttachmentSend)
VELMORA_JSON_SCOPED_STORE(VelmoraJSONPendingAttachmentOperationStore,
                          VelmoraPendingAttachmentOperation)
#undef VELMORA_JSON_SCOPED_STORE

boost::asio::awaitable<void> VelmoraJSONSessionStore::save(VelmoraSession session,
                                                           std::string accountScope) {
    return impl_->put(std::move(accountScope), std::move(session));
}

boost::asio::awaitable<void>
VelmoraJSONPendingSessionStartStore::save(VelmoraPendingSessionStart pending) {
    auto accountScope = pending.accountScope;
    return impl_->put(std::move(accountScope), std::move(pending));
}

boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
VelmoraJSONPendingSessionStartStore::saveIfAbsent(VelmoraPendingSessionStart pending) {
    auto accountScope = pending.accountScope;
    return impl_->putIfAbsent(std::move(accountScope), std::move(pending));
}

boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
VelmoraJSONPendingSessionStartStore::markSending(std::string accountScope) {
    return impl_->markScope(std::move(accountScope));
}

boost::asio::awaitable<void> VelmoraJSONPendingSessionStartStore::removeAbandonedMarks() {
    return impl_->removeAbandonedScopeMarks();
}

boost::asio::awaitable<void>
VelmoraJSONPendingAttachmentStore::save(VelmoraPendingAttachmentSend pending) {
    auto accountScope = pending.accountScope;
    return impl_->put(std::move(accountScope), std::move(pending));
}

boost::asio::awaitable<void>
VelmoraJSONPendingAttachmentOperationStore::save(VelmoraPendingAttachmentOperation operation) {
    auto accountScope = operation.accountScope;
    return impl_->put(std::move(accountScope), std::move(operation));
}

boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
VelmoraJSONPendingAttachmentOperationStore::markSending(std::string accountScope) {
    return impl_->markScope(std::move(accountScope));
}

boost::asio::awaitable<void> VelmoraJSONPendingAttachmentOperationStore::removeAbandonedMarks() {
    return impl_->removeAbandonedScopeMarks();
}

} // namespace velmora
