#pragma once

#include "velmora/durable_records.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::detail {

// The outbox keeps its entries in the order they were first saved, which is the order they
// were queued in and the order a flush sends them. `createdAt` cannot give that order: it has
// whole seconds, and it follows a wall clock that may be set back between two messages.

inline void upsertOutboxEntry(std::vector<VelmoraOutboxEntry>& entries, VelmoraOutboxEntry entry) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const VelmoraOutboxEntry& e) { return e.id == entry.id; });
    if (found != entries.end()) {
        *found = std::move(entry);
    } else {
        entries.push_back(std::move(entry));
    }
}

inline void eraseOutboxEntry(std::vector<VelmoraOutboxEntry>& entries, std::string_view id) {
    std::erase_if(entries, [&](const VelmoraOutboxEntry& e) { return e.id == id; });
}

} // namespace velmora::detail
