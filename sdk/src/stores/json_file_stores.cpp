#include "velmora/json_file_stores.hpp"

#include "detail/files/json_file_store.hpp"
#include "detail/json/durable_record_codecs.hpp"
#include "detail/json/model_codecs.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace velmora {
namespace {

using detail::json::value;

/// The outbox's entries in the order they were first saved (the order they were queued in),
/// each beside its JSON text, so that a save encodes only the entry it changes. Copies share the
/// entries, so the store's copy of the table before a change costs a pointer per entry.
class OutboxTable {
public:
    /// Replaces the entry with the same id where it stands, else appends it.
    void upsert(VelmoraOutboxEntry entry) {
        auto item = makeItem(std::move(entry));
        if (auto found = positions_.find(item->entry.id); found != positions_.end()) {
            // The key views the id of the item it indexes, so it goes with that item.
            const std::size_t at = found->second;
            positions_.erase(found);
            items_[at] = std::move(item);
            positions_.emplace(items_[at]->entry.id, at);
            return;
        }
        positions_.emplace(item->entry.id, items_.size());
        items_.push_back(std::move(item));
    }

    /// Appends an entry whose id no entry has; false, changing nothing, when one has.
    bool append(VelmoraOutboxEntry entry) {
        auto item = makeItem(std::move(entry));
        if (!positions_.emplace(item->entry.id, items_.size()).second) {
            return false;
        }
        items_.push_back(std::move(item));
        return true;
    }

    void erase(std::string_view id) {
        auto found = positions_.find(id);
        if (found == positions_.end()) {
            return;
        }
        const std::size_t at = found->second;
        positions_.erase(found);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < items_.size(); ++i) {
            positions_[items_[i]->entry.id] = i;
        }
    }

    std::vector<VelmoraOutboxEntry> entries() const {
        std::vector<VelmoraOutboxEntry> result;
        result.reserve(items_.size());
        for (const auto& item : items_) {
            result.push_back(item->entry);
        }
        return result;
    }

    /// The bytes the JSON writer gives for the array of entries.
    void write(std::string& out) const {
        std::size_t size = 2 + items_.size();
        for (const auto& item : items_) {
            size += item->json.size();
        }
        out.reserve(out.size() + size);
        out += '[';
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i != 0) {
                out += ',';
            }
            out += items_[i]->json;
        }
        out += ']';
    }

private:
    struct Item {
        std::string json;
        VelmoraOutboxEntry entry;
    };

    static std::shared_ptr<const Item> makeItem(VelmoraOutboxEntry entry) {
        return std::make_shared<const Item>(Item{
            detail::writeJSON(detail::Codec<VelmoraOutboxEntry>::encode(entry)), std::move(entry)});
    }

    std::vector<std::shared_ptr<const Item>> items_;
    /// Each entry's place in `items_`, keyed by a view of the id its item holds.
    std::unordered_map<std::string_view, std::size_t> positions_;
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

    static Table decode(const value& json) {
        auto entries = detail::Codec<std::vector<VelmoraOutboxEntry>>::decode(json, "");
        Table table;
        for (auto& entry : entries) {
            std::string id = entry.id;
            if (!table.append(std::move(entry))) {
                detail::throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, "",
                                      "Two outbox entries share the id \"" + id + "\".");
            }
        }
        return table;
    }
    static void write(const Table& table, std::string& out) { table.write(out); }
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

/// The other files: an object from account scope to the one record kept for it.
template <class Record> struct ScopedFormat {
    using Table = std::map<std::string, Record>;
    static constexpr std::string_view fileName = scopedFileNames<Record>().file;
    static inline const std::string corruptMessage =
        "Velmora " + std::string(scopedFileNames<Record>().storage) + " storage is corrupt.";
    static inline const std::string saveFailedMessage =
        "Velmora " + std::string(scopedFileNames<Record>().storage) +
        " storage could not be saved.";

    static Table decode(const value& json) { return detail::Codec<Table>::decode(json, ""); }
    static void write(const Table& table, std::string& out) {
        detail::writeJSON(out, detail::Codec<Table>::encode(table));
    }
};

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

boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> VelmoraJSONFileOutboxStore::load() {
    return impl_->read([](const OutboxTable& table) { return table.entries(); });
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::save(VelmoraOutboxEntry entry) {
    return impl_->change(
        [entry = std::move(entry)](OutboxTable& table) mutable { table.upsert(std::move(entry)); });
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::remove(std::string id) {
    return impl_->change([id = std::move(id)](OutboxTable& table) { table.erase(id); });
}

boost::asio::awaitable<void> VelmoraJSONFileOutboxStore::removeAccepted(std::string id) {
    return impl_->changeLater([id = std::move(id)](OutboxTable& table) { table.erase(id); });
}

namespace detail {

template <class Interface, class Record>
class JSONFileScopedStore<Interface, Record>::Impl : public JSONFileStore<ScopedFormat<Record>> {
    using JSONFileStore<ScopedFormat<Record>>::JSONFileStore;
};

template <class Interface, class Record>
JSONFileScopedStore<Interface, Record>::JSONFileScopedStore(
    std::optional<std::filesystem::path> fileURL)
    : impl_(std::make_unique<Impl>(std::move(fileURL))) {}

template <class Interface, class Record>
JSONFileScopedStore<Interface, Record>::~JSONFileScopedStore() = default;

template <class Interface, class Record>
bool JSONFileScopedStore<Interface, Record>::mayNotSurvivePowerCut() const noexcept {
    return impl_->mayNotSurvivePowerCut();
}

template <class Interface, class Record>
void JSONFileScopedStore<Interface, Record>::setLockWaitNotice(
    std::function<void(const std::filesystem::path&)> notice) {
    impl_->setLockWaitNotice(std::move(notice));
}

template <class Interface, class Record>
boost::asio::awaitable<std::optional<Record>>
JSONFileScopedStore<Interface, Record>::load(std::string accountScope) {
    return impl_->read([accountScope = std::move(accountScope)](const auto& table) {
        auto found = table.find(accountScope);
        return found == table.end() ? std::nullopt : std::optional(found->second);
    });
}

template <class Interface, class Record>
boost::asio::awaitable<void>
JSONFileScopedStore<Interface, Record>::remove(std::string accountScope) {
    return impl_->change(
        [accountScope = std::move(accountScope)](auto& table) { table.erase(accountScope); });
}

template <class Interface, class Record>
boost::asio::awaitable<void> JSONFileScopedStore<Interface, Record>::put(std::string accountScope,
                                                                         Record record) {
    return impl_->change([accountScope = std::move(accountScope), record = std::move(record)](
                             auto& table) { table.insert_or_assign(accountScope, record); });
}

template <class Interface, class Record>
boost::asio::awaitable<std::optional<Record>>
JSONFileScopedStore<Interface, Record>::putIfAbsent(std::string accountScope, Record record) {
    auto kept = std::make_shared<std::optional<Record>>();
    co_await impl_->change(
        [accountScope = std::move(accountScope), record = std::move(record), kept](auto& table) {
            if (auto found = table.find(accountScope); found != table.end()) {
                *kept = found->second;
                return false;
            }
            table.emplace(accountScope, record);
            return true;
        });
    co_return std::move(*kept);
}

template class JSONFileScopedStore<VelmoraSessionStore, VelmoraSession>;
template class JSONFileScopedStore<VelmoraPendingSessionStartStore, VelmoraPendingSessionStart>;
template class JSONFileScopedStore<VelmoraPendingAttachmentStore, VelmoraPendingAttachmentSend>;
template class JSONFileScopedStore<VelmoraPendingAttachmentOperationStore,
                                   VelmoraPendingAttachmentOperation>;

} // namespace detail

// The public stores' key functions: their type information and vtables live in the library.
VelmoraJSONSessionStore::~VelmoraJSONSessionStore() = default;
VelmoraJSONPendingSessionStartStore::~VelmoraJSONPendingSessionStartStore() = default;

boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
VelmoraJSONPendingSessionStartStore::saveIfAbsent(VelmoraPendingSessionStart pending) {
    auto accountScope = pending.accountScope;
    return putIfAbsent(std::move(accountScope), std::move(pending));
}
VelmoraJSONPendingAttachmentStore::~VelmoraJSONPendingAttachmentStore() = default;
VelmoraJSONPendingAttachmentOperationStore::~VelmoraJSONPendingAttachmentOperationStore() = default;

} // namespace velmora
