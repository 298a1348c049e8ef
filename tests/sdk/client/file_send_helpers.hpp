#pragma once
// What the client tests of sends with files share: a small text file, whether anything of a send
// is still stored, and what the service's conversation holds of a message.
#include "client_harness.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::testing {

/// A small text file named `id`.txt.
inline VelmoraAttachmentDraft note(const std::string& id) {
    const std::string text = "the note " + id;
    return VelmoraAttachmentDraft({.id = id,
                                   .fileName = id + ".txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(text.begin(), text.end())});
}

/// Whether no record of a send of account-a is stored.
inline bool nothingStored(ClientHarness& h) {
    return !h.run(h.stores.pendingAttachmentSends->load("account-a")) &&
           !h.run(h.stores.pendingAttachmentOperations->load("account-a")) &&
           h.run(h.stores.outbox->load()).empty() &&
           !h.run(h.stores.pendingSessionStarts->load("account-a"));
}

/// How many files each message of the service's conversation of `session` with `text` lists.
inline std::vector<std::size_t> filesOfMessages(ClientHarness& h, const VelmoraSession& session,
                                                const std::string& text) {
    h.run(call<"restoreSession">(*h.core, session));
    std::vector<std::size_t> found;
    const auto snapshot = h.onStrand([c = h.core] { return call<"currentSnapshot">(*c); });
    for (const auto& message : snapshot->messages) {
        if (message.bodyText == text)
            found.push_back(message.attachments ? message.attachments->size() : 0);
    }
    return found;
}

} // namespace velmora::testing
