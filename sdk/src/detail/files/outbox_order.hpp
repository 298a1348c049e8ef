#pragma once

#include "detail/text/text.hpp"
#include "velmora/durable_records.hpp"

#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velmora::detail {

// The outbox keeps its entries in the order they were first saved, which is the order they
// were queued in and the order a flush sends them. `createdAt` cannot give that order: it has
// whole seconds, and it follows a wall clock that may be set back between two messages.

using OutboxEntries = std::list<VelmoraOutboxEntry>;
/// Each entry of an `OutboxEntries` by its id in key form (`text::keyForm`): canonically
/// equivalent spellings of an id name one entry.
using OutboxIndex = std::unordered_map<std::string, OutboxEntries::iterator>;

/// Replaces the entry with the same id where it stands, else appends it.
inline void upsertOutboxEntry(OutboxEntries& entries, OutboxIndex& index,
                              VelmoraOutboxEntry entry) {
    std::string key = text::keyForm(entry.id);
    if (auto found = index.find(key); found != index.end()) {
        *found->second = std::move(entry);
        return;
    }
    entries.push_back(std::move(entry));
    try {
        index.emplace(std::move(key), std::prev(entries.end()));
    } catch (...) {
        entries.pop_back();
        throw;
    }
}

inline void eraseOutboxEntry(OutboxEntries& entries, OutboxIndex& index, std::string_view id) {
    if (auto found = index.find(text::keyForm(id)); found != index.end()) {
        const auto at = found->second;
        index.erase(found);
        entries.erase(at);
    }
}

} // namespace velmora::detail
