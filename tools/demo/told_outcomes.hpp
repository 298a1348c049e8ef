#pragma once

#include "velmora/durable_records.hpp"
#include "velmora/error.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::demo {

/// The one place where the demo prints what the client tells it gave up for good: a stored
/// message a flush or a resume gave up (an `error` event naming it), files given up with or
/// without their message (an event, or the word a retry throws), whoever stored them. Each is
/// printed the moment it is told, as one `note: ` line on the error stream, flushed at once: the
/// client forgets a record once it told it, so a word held back until the run ends would be lost
/// for good by a process killed meanwhile.
class ToldOutcomes {
public:
    explicit ToldOutcomes(std::ostream& err) : err_(err) {}

    /// Whether `word`, as the client told it, gives something up for good: a stored message
    /// (`dropped`), or files (named, or in one of the client's two sentences on files it dropped).
    static bool givesUp(const VelmoraError& word, bool dropped = false);

    /// Prints `word` when it gives something up and was not printed already (the client may
    /// tell one word both as an event and to the caller); returns whether it gives something up.
    bool tell(const VelmoraError& word,
              const std::optional<VelmoraOutboxEntry>& dropped = std::nullopt);

    /// As `tell`, for the stored message (`text`, `key`) that the caller's own call sent again
    /// and the service refused for good (a resume's stored first message).
    void tellRefused(const VelmoraError& word, const std::string& text, const std::string& key);

    /// As `tell`, for this run's `number`th message (`text`, `key`), which the service refused
    /// for good as it was sent: nothing of it is kept.
    void tellOwnRefused(const VelmoraError& word, std::size_t number, const std::string& text,
                        const std::string& key);

    /// How many give-ups were printed.
    std::size_t count() const { return told_.size(); }
    /// What a flush's report heads with when it gave things up: whether the service refused them
    /// (or their session is no longer this device's), and whether messages or only their files.
    std::string headline() const;
    /// Whether files were among them.
    bool toldFiles() const;

private:
    struct Told;
    /// Prints `told` unless its line was printed already.
    void print(Told told);

    struct Told {
        std::string line;
        bool refused = false;
        bool files = false;
        /// Only files: the service holds their message.
        bool filesOnly = false;
    };

    std::ostream& err_;
    std::vector<Told> told_;
};

} // namespace velmora::demo
