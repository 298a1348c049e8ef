#pragma once

#include "demo_stores.hpp"
#include "transcript.hpp"
#include "velmora/error.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora::demo {

/// A message on its way when a run failed: one of this run's own, or the session's first message
/// an earlier run left stored, which the resume (of a plain run or of a flush) was sending again.
struct Sending {
    /// Which of this run's messages it is, from 1; 0 for an earlier run's.
    std::size_t number = 0;
    /// As the client sends it (trimmed).
    std::string text;
    /// The key it goes under.
    std::string key;
    /// Its files, as the transcript would list them once uploaded.
    std::vector<ListedFile> files;
    bool opensSession = false;
    /// Set once the send returned: the service holds the message and its files.
    bool done = false;

    bool earlier() const { return number == 0; }
};

/// What became of the message being sent when the run failed, decided from the stage the client
/// stamped on the send's error; an error that says nothing of it (it came after the send, or
/// before) leaves what the run saw.
struct SendOutcome {
    /// The service holds the message.
    bool delivered = false;
    /// The client keeps the message stored to send again.
    bool kept = false;
    /// Kept, and the service may hold it already: no answer came, or none that could be read.
    bool unconfirmed = false;
    /// Neither sent nor kept: the client says the service holds none of it and nothing is kept.
    bool notTaken = false;
    /// Not taken because the service refused it for good: sending it again changes nothing.
    bool refused = false;
    /// Its files are on the service with it.
    std::vector<ListedFile> filesSent;
    /// Its files given up for good.
    std::vector<std::string> unsentFiles;
};

/// `sessionOpened`: a session is current now, so a start without a stage was answered. `left`:
/// what the stores still hold of this run's own sends, when known.
SendOutcome outcomeOf(const VelmoraError& error, const Sending& sending, bool sessionOpened,
                      const std::optional<Unsent>& left);

/// Whether a request failed before it reached the service: no connection was made (nothing
/// listening, no such host), so nothing was sent.
bool nothingReached(const VelmoraError& error);
/// Whether the service may hold what a request sent although the client was told no success:
/// the connection gave no answer, or a success it could not read.
bool mayHaveReached(const VelmoraError& error);
/// Why the service may hold it, for "The service may hold X: ...".
std::string whyUnconfirmed(const VelmoraError& error);

/// Whether the service answered with a refusal that no repeat changes.
bool refusedForGood(const VelmoraError& error);

/// The error's code and fixed sentence, as a report's headline gives it.
std::string headline(const VelmoraError& error);
/// The headline without its closing full stop, and the status and cause in brackets.
std::string summary(const VelmoraError& error);

/// The line naming a stored message the client gave up on `refusal`: its text, key and that it
/// is not sent again (`removed`; an earlier attempt, of a run that ended before its answer, may
/// have reached the service all the same), or that the store still holds it (`directory`).
std::string refusedLine(const std::string& text, const std::string& key,
                        const VelmoraError& refusal, bool removed = true,
                        const std::string& directory = {});

/// The lines on an earlier run's message that a resume was sending when the run failed with
/// `error`: sent, kept (said only with `tellKept`, since a flush tells what stays stored
/// itself), or refused and still in the store (`stillStored`: it holds it under its key after
/// the failure); one refused and gone was told as the resume failed.
std::vector<std::string> earlierSendLines(const VelmoraError& error, const Sending& sending,
                                          bool stillStored, bool tellKept,
                                          const std::string& directory,
                                          const std::string& flushAdvice);

} // namespace velmora::demo
