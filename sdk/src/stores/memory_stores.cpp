#include "velmora/stores.hpp"

#include "detail/files/outbox_order.hpp"
#include "detail/text/text.hpp"

#include <utility>

namespace velmora {

boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> VelmoraMemoryOutbox::load() {
    std::vector<VelmoraOutboxEntry> copy;
    {
        std::lock_guard guard(mutex_);
        copy.assign(values_.begin(), values_.end());
    }
    co_return copy;
}

boost::asio::awaitable<void> VelmoraMemoryOutbox::save(VelmoraOutboxEntry entry) {
    {
        std::lock_guard guard(mutex_);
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
        if (auto at = index_.find(detail::text::keyForm(id)); at != index_.end())
            found = VelmoraMarkedOutboxEntry{.entry = *at->second, .hold = {}};
    }
    co_return found;
}

boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
VelmoraOutboxStore::markStored(std::string id) {
    auto hold = co_await markSending(id);
    if (!hold)
        co_return std::nullopt;
    for (auto& entry : co_await load()) {
        if (detail::text::canonicallyEqual(entry.id, id))
            co_return VelmoraMarkedOutboxEntry{.entry = std::move(entry), .hold = std::move(*hold)};
    }
    co_return std::nullopt;
}

boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
VelmoraPendingSessionStartStore::saveIfAbsent(VelmoraPendingSessionStart pending) {
    if (auto stored = co_await load(pending.accountScope))
        co_return stored;
    co_await save(std::move(pending));
    co_return std::nullopt;
}

namespace detail {

template <class Interface, class Record>
boost::asio::awaitable<std::optional<Record>>
MemoryScopedStore<Interface, Record>::load(std::string accountScope) {
    std::optional<Record> found;
    {
        std::lock_guard guard(mutex_);
        if (auto at = values_.find(detail::text::keyForm(accountScope)); at != values_.end()) {
            found = at->second;
        }
    }
    co_return found;
}

template <class Interface, class Record>
boost::asio::awaitable<void>
MemoryScopedStore<Interface, Record>::remove(std::string accountScope) {
    {
        std::lock_guard guard(mutex_);
        values_.erase(detail::text::keyForm(accountScope));
    }
    co_return;
}

template <class Interface, class Record>
boost::asio::awaitable<void> MemoryScopedStore<Interface, Record>::put(std::string accountScope,
                                                                       Record record) {
    {
        std::lock_guard guard(mutex_);
        values_.insert_or_assign(detail::text::keyForm(accountScope), std::move(record));
    }
    co_return;
}

template class MemoryScopedStore<VelmoraSessionStore, VelmoraSession>;
template class MemoryScopedStore<VelmoraPendingSessionStartStore, VelmoraPendingSessionStart>;
template class MemoryScopedStore<VelmoraPendingAttachmentStore, VelmoraPendingAttachmentSend>;
template class MemoryScopedStore<VelmoraPendingAttachmentOperationStore,
                                 VelmoraPendingAttachmentOperation>;

} // namespace detail

// The public stores' key functions: their type information and vtables live in the library.
VelmoraMemorySessionStore::~VelmoraMemorySessionStore() = default;
VelmoraMemoryPendingSessionStartStore::~VelmoraMemoryPendingSessionStartStore() = default;
VelmoraMemoryPendingAttachmentStore::~VelmoraMemoryPendingAttachmentStore() = default;
VelmoraMemoryPendingAttachmentOperationStore::~VelmoraMemoryPendingAttachmentOperationStore() =
    default;

} // namespace velmora
