/*
 * Keeps outbox entries and per-account records in memory, with one mutex per store guarding its
 * containers. The outbox holds its entries in `values_` and looks them up through `index_`, keyed
 * by `detail::text::keyForm` of the id. The other stores keep one record per account scope in a
 * map keyed by the key form of that scope, using the shared `recordOf`, `keep` and `forget`
 * helpers. Each coroutine here releases its lock before it reaches `co_return`, so no lock is held
 * across a suspension. The base-class `markStored` and `saveIfAbsent` are built only from the
 * virtual calls they make.
 */
#include "velmora/stores.hpp"

#include "detail/files/outbox_order.hpp"
#include "detail/text/text.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> VelmoraMemoryOutbox::load() {
    std::vector<VelmoraOutboxEntry> copy;
    {
        std::lock_guard guard(mutex_);
        // The copy is taken under the lock, so callers iterate a snapshot that later `save` or
        // `remove` calls cannot change.
        copy.assign(values_.begin(), values_.end());
    }
    co_return copy;
}

boost::asio::awaitable<void> VelmoraMemoryOutbox::save(VelmoraOutboxEntry entry) {
    {
        std::lock_guard guard(mutex_);
        // Both containers are passed together under one lock, so no reader sees one of them
        // updated without the other.
        detail::upsertOutboxEntry(values_, index_, std::move(entry));
    }
    co_return;
}

boost::asio::awaitable<void> VelmoraMemoryOutbox::remove(std::string id) {
    {
        std::lock_guard guard(mutex_);
        detail::eraseOutboxEntry(values_, index_, id);
    }
    co_return;
}

boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
VelmoraMemoryOutbox::markStored(std::string id) {
    std::optional<VelmoraMarkedOutboxEntry> found;
    {
        std::lock_guard guard(mutex_);
        // A missing id yields `nullopt`. A match returns a copy of the entry with a
        // default-constructed `hold`.
        if (auto at = index_.find(detail::text::keyForm(id)); at != index_.end())
            found = VelmoraMarkedOutboxEntry{.entry = *at->second, .hold = {}};
    }
    co_return found;
}

boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
VelmoraOutboxStore::markStored(std::string id) {
    // No hold means nothing is loaded. When the hold is taken but the scan finds no match, the
    // hold is destroyed on return.
    auto hold = co_await markSending(id);
    if (!hold)
        co_return std::nullopt;
    for (auto& entry : co_await load()) {
        // This is a linear scan over a fresh `load()`. Ids are compared with `canonicallyEqual`,
        // not `==`.
        if (detail::text::canonicallyEqual(entry.id, id))
            co_return VelmoraMarkedOutboxEntry{.entry = std::move(entry), .hold = std::move(*hold)};
    }
    co_return std::nullopt;
}

boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
VelmoraPendingSessionStartStore::saveIfAbsent(VelmoraPendingSessionStart pending) {
    // A record already stored under this scope is returned and `pending` is dropped. `nullopt`
    // tells the caller that its own record was saved.
    if (auto stored = co_await load(pending.accountScope))
        co_return stored;
    co_await save(std::move(pending));
    co_return std::nullopt;
}

namespace {

template <class Record>
std::optional<Record> recordOf(std::mutex& mutex, const std::map<std::string, Record>& values,
                               const std::string& accountScope) {
    std::lock_guard guard(mutex);
    const auto at = values.find(detail::text::keyForm(accountScope));
    // This returns a copy, so the caller keeps no reference into the map once the lock is gone.
    return at == values.end() ? std::nullopt : std::optional(at->second);
}

template <class Record>
void keep(std::mutex& mutex, std::map<std::string, Record>& values, const std::string& accountScope,
          Record record) {
    std::lock_guard guard(mutex);
    // A second record for the same key form overwrites the first.
    values.insert_or_assign(detail::text::keyForm(accountScope), std::move(record));
}

template <class Record>
void forget(std::mutex& mutex, std::map<std::string, Record>& values,
            const std::string& accountScope) {
    std::lock_guard guard(mutex);
    // Erasing an absent scope does nothing.
    values.erase(detail::text::keyForm(accountScope));
}

} // namespace

// Each store of one record per account scope over the functions above; `Store::save` is
// its own, as its interface spells it. The destructor is the key function: the type information
// and the vtable live in the library.
#define VELMORA_MEMORY_SCOPED_STORE(Store, Record)                                                 \
    Store::~Store() = default;                                                                     \
    boost::asio::awaitable<std::optional<Record>> Store::load(std::string accountScope) {          \
        co_return recordOf(mutex_, values_, accountScope);                                         \
    }                                                                                              \
    boost::asio::awaitable<void> Store::remove(std::string accountScope) {                         \
        forget(mutex_, values_, accountScope);                                                     \
        co_return;                                                                                 \
    }

VELMORA_MEMORY_SCOPED_STORE(VelmoraMemorySessionStore, VelmoraSession)
VELMORA_MEMORY_SCOPED_STORE(VelmoraMemoryPendingSessionStartStore, VelmoraPendingSessionStart)
VELMORA_MEMORY_SCOPED_STORE(VelmoraMemoryPendingAttachmentStore, VelmoraPendingAttachmentSend)
VELMORA_MEMORY_SCOPED_STORE(VelmoraMemoryPendingAttachmentOperationStore,
                            VelmoraPendingAttachmentOperation)
#undef VELMORA_MEMORY_SCOPED_STORE

boost::asio::awaitable<void> VelmoraMemorySessionStore::save(VelmoraSession session,
                                                             std::string accountScope) {
    // The session is keyed by the scope passed in, not by anything inside the session.
    keep(mutex_, values_, accountScope, std::move(session));
    co_return;
}

// A record keyed by its own account scope.
#define VELMORA_MEMORY_SELF_KEYED_SAVE(Store, Record)                                              \
    boost::asio::awaitable<void> Store::save(Record record) {                                      \
        auto accountScope = record.accountScope;                                                   \
        keep(mutex_, values_, accountScope, std::move(record));                                    \
        co_return;                                                                                 \
    }

// The scope is copied before `record` is moved into `keep`, so the key is never read from a
// moved-from record.
VELMORA_MEMORY_SELF_KEYED_SAVE(VelmoraMemoryPendingSessionStartStore, VelmoraPendingSessionStart)
VELMORA_MEMORY_SELF_KEYED_SAVE(VelmoraMemoryPendingAttachmentStore, VelmoraPendingAttachmentSend)
VELMORA_MEMORY_SELF_KEYED_SAVE(VelmoraMemoryPendingAttachmentOperationStore,
                               VelmoraPendingAttachmentOperation)
#undef VELMORA_MEMORY_SELF_KEYED_SAVE

} // namespace velmora
