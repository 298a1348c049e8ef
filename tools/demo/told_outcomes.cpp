/*
 * Turns the client's give-up words into single `note:` lines on the error stream and keeps the
 * flags of each printed line for a later summary. `tell` filters through `givesUp`, then `lineOf`
 * picks the wording: a dropped stored entry, files given up after their message was delivered, or
 * a general line with the message and its detail. Every path ends in `print`, which skips a line
 * already printed and flushes a new one at once. `count`, `headline` and `toldFiles` read only
 * what `told_` holds, so they describe exactly what was printed.
 */
#include "told_outcomes.hpp"

#include "demo_input.hpp"
#include "message_text.hpp"
#include "send_outcome.hpp"

#include <algorithm>
#include <string_view>

namespace velmora::demo {
namespace {

/// The client's words for stored files it gave up, which no later run sends.
constexpr std::string_view kRefusedForGood =
    "The service refused the message for good, and its files were not sent: nothing of it is "
    "kept.";
constexpr std::string_view kEarlierSession = "The files of a message of an earlier session were "
                                             "not sent: that session is no longer this device's.";

// Joins the names with ", " and no trailing separator: {"a.png", "b.pdf"} gives "a.png, b.pdf",
// and an empty list gives an empty string.
std::string names(const std::vector<std::string>& files) {
    std::string list;
    for (const auto& name : files)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

/// The line that names what `word` gave up.
std::string lineOf(const VelmoraError& word, const std::optional<VelmoraOutboxEntry>& dropped) {
    // A dropped stored entry comes first: its own text and id name the message, whatever stage or
    // files the word also carries.
    if (dropped)
        return refusedLine(dropped->input.text, dropped->id, word);
    const auto& files = word.unsentFiles();
    // Delivered with unsent files means the message arrived without them, so the line names only
    // the files; this is the case `tell` marks as filesOnly.
    if (word.sendStage() == VelmoraSendStage::delivered && !files.empty()) {
        return std::string(files.size() == 1 ? "Not sent: the file " : "Not sent: the files ") +
               names(files) + ", given up for good (" + summary(word) +
               "); the service has their message without " + (files.size() == 1 ? "it." : "them.");
    }
    std::string line =
        "Not sent: the files of an earlier send and their message: " + word.message() +
        (word.detail() ? " " + *word.detail() : "");
    // The files are added only when the first one is not already in the text, so a message that
    // names them is not repeated; an empty list adds nothing.
    if (!files.empty() && line.find(files.front()) == std::string::npos)
        line += " Files: " + names(files) + ".";
    return line;
}

} // namespace

bool ToldOutcomes::givesUp(const VelmoraError& word, bool dropped) {
    // Apart from a dropped entry or named files, only an exact match with one of the two sentences
    // above counts; any other error gives nothing up.
    return dropped || !word.unsentFiles().empty() || word.message() == kRefusedForGood ||
           word.message() == kEarlierSession;
}

bool ToldOutcomes::tell(const VelmoraError& word,
                        const std::optional<VelmoraOutboxEntry>& dropped) {
    if (!givesUp(word, dropped.has_value()))
        return false;
    // Without a dropped entry, every accepted word is about files, named or in one of the two
    // sentences, hence `files`; only the earlier-session sentence is not a refusal.
    print({.line = lineOf(word, dropped),
           .refused = word.message() != kEarlierSession,
           .files = !word.unsentFiles().empty() || !dropped,
           .filesOnly = !dropped && word.sendStage() == VelmoraSendStage::delivered});
    return true;
}

void ToldOutcomes::tellRefused(const VelmoraError& word, const std::string& text,
                               const std::string& key) {
    print({.line = refusedLine(text, key, word), .refused = true});
}

void ToldOutcomes::tellOwnRefused(const VelmoraError& word, std::size_t number,
                                  const std::string& text, const std::string& key) {
    print({.line = "Refused: the message \"" + oneLine(text, 60) + "\" (key " + key +
                   "), this run's " + ordinal(number) + ": " + summary(word) +
                   ". Nothing of it is kept to send later.",
           .refused = true});
}

void ToldOutcomes::print(Told told) {
    // Duplicates are found by line text alone, so a word told both as an event and to the caller
    // prints and counts once.
    if (std::any_of(told_.begin(), told_.end(), [&](const Told& t) { return t.line == told.line; }))
        return;
    err_ << "note: " << told.line << std::endl;
    told_.push_back(std::move(told));
}

std::string ToldOutcomes::headline() const {
    const auto count = told_.size();
    // A single earlier-session line (refused false) is enough to fall back to the general
    // headline.
    if (!std::all_of(told_.begin(), told_.end(), [](const Told& t) { return t.refused; }))
        return "Stored messages were given up, and are not sent again.";
    const auto filesOnly =
        std::count_if(told_.begin(), told_.end(), [](const Told& t) { return t.filesOnly; });
    const std::string sends =
        count == 1 ? "a stored send" : std::to_string(count) + " stored sends";
    // Example: three refusals that are all filesOnly give "the files of 3 stored sends"; with only
    // one of the three filesOnly, "refused 3 stored sends or their files".
    if (filesOnly == static_cast<std::ptrdiff_t>(count))
        return "The service refused the files of " + sends + ", which are not sent again.";
    if (filesOnly > 0)
        return "The service refused " + sends + " or their files, which are not sent again.";
    return count == 1
               ? std::string("The service refused a stored message, which is not sent again.")
               : "The service refused " + std::to_string(count) +
                     " stored messages, which are not sent again.";
}

bool ToldOutcomes::toldFiles() const {
    return std::any_of(told_.begin(), told_.end(), [](const Told& t) { return t.files; });
}

} // namespace velmora::demo
