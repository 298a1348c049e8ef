#include "send_outcome.hpp"

#include "message_text.hpp"

#include <algorithm>
#include <string_view>

namespace velmora::demo {
namespace {

/// Whether the service answered a request in a way that cannot be read, with a success status:
/// it acted on the request, so it may hold what was sent.
bool answeredUnreadably(const VelmoraError& error) {
    const auto status = error.status().value_or(0);
    return status >= 200 && status <= 299 &&
           (error.message() == "Velmora returned an invalid response shape." ||
            error.message() == "Velmora response is too large.");
}

} // namespace

bool nothingReached(const VelmoraError& error) {
    // libcurl's 5, 6 and 7: no proxy or host found, or no connection made (nothing listening).
    if (error.code() != VelmoraErrorCode::network || error.status() || !error.detail())
        return false;
    const std::string_view detail = *error.detail();
    return detail.starts_with("curl 5:") || detail.starts_with("curl 6:") ||
           detail.starts_with("curl 7:");
}

bool mayHaveReached(const VelmoraError& error) {
    // With no answer at all, the request may have been taken before the connection ended,
    // unless no connection was made.
    return answeredUnreadably(error) ||
           (error.code() == VelmoraErrorCode::network && !error.status() && !nothingReached(error));
}

std::string whyUnconfirmed(const VelmoraError& error) {
    return answeredUnreadably(error) ? "its answer could not be read"
                                     : "the connection ended before its answer came";
}

bool refusedForGood(const VelmoraError& error) {
    return error.status() && !error.retryAfterSeconds() && *error.status() >= 400 &&
           *error.status() < 500 && *error.status() != 408 && *error.status() != 425 &&
           *error.status() != 429;
}

SendOutcome outcomeOf(const VelmoraError& error, const Sending& sending, bool sessionOpened,
                      const std::optional<Unsent>& left) {
    SendOutcome outcome;
    if (sending.done) {
        outcome.delivered = true;
        outcome.filesSent = sending.files;
        return outcome;
    }
    if (const auto stage = error.sendStage()) {
        switch (*stage) {
        case VelmoraSendStage::delivered:
            outcome.delivered = true;
            outcome.unsentFiles = error.unsentFiles();
            // Kept files go later, by --flush; the others went, save those given up.
            if (!error.filesKept()) {
                for (const auto& file : sending.files) {
                    if (std::find(outcome.unsentFiles.begin(), outcome.unsentFiles.end(),
                                  file.name) == outcome.unsentFiles.end())
                        outcome.filesSent.push_back(file);
                }
            }
            break;
        case VelmoraSendStage::kept:
            outcome.kept = true;
            outcome.unconfirmed = mayHaveReached(error);
            break;
        case VelmoraSendStage::notTaken:
            outcome.notTaken = true;
            outcome.refused = refusedForGood(error);
            break;
        }
        return outcome;
    }
    // The service holds the message when its session was opened, or when the files kept are
    // those of a message it accepted.
    outcome.delivered = sessionOpened || (!sending.opensSession && !sending.files.empty() && left &&
                                          left->filesOfAcceptedMessage);
    // Without a stage, a refusal for good that left nothing of the message stored ended it.
    outcome.refused = !outcome.delivered && refusedForGood(error) && (!left || left->empty());
    return outcome;
}

std::string headline(const VelmoraError& error) {
    return std::string(rawValue(error.code())) + ": " + error.message();
}

std::string summary(const VelmoraError& error) {
    std::string text = headline(error);
    if (text.ends_with('.'))
        text.pop_back();
    std::vector<std::string> more;
    if (error.status())
        more.push_back("HTTP status " + std::to_string(*error.status()));
    if (error.detail())
        more.push_back(*error.detail());
    for (std::size_t i = 0; i < more.size(); ++i)
        text += (i == 0 ? " (" : "; ") + more[i] + (i + 1 == more.size() ? ")" : "");
    return text;
}

std::string refusedLine(const std::string& text, const std::string& key,
                        const VelmoraError& refusal, bool removed, const std::string& directory) {
    return "Refused: the message \"" + oneLine(text, 60) + "\" (key " + key +
           "): " + summary(refusal) + "." +
           (removed ? " It is removed from the store and not sent again; the service may hold "
                      "it from an earlier attempt."
                    : " It could not be removed from " + directory +
                          ", so a later run may send it again.");
}

std::vector<std::string> earlierSendLines(const VelmoraError& error, const Sending& sending,
                                          bool stillStored, bool tellKept,
                                          const std::string& directory,
                                          const std::string& flushAdvice) {
    // Without a stage the failure is not its send's: it stays as the stores hold it.
    if (!error.sendStage())
        return {};
    const auto outcome = outcomeOf(error, sending, false, std::nullopt);
    const std::string what = "the message \"" + oneLine(sending.text, 60) + "\" (key " +
                             sending.key + "), which an earlier run left stored";
    if (outcome.delivered)
        return {"Sent again: " + what + "; the service has it, so do not send it again."};
    if (outcome.kept) {
        if (!tellKept)
            return {};
        std::vector<std::string> lines;
        if (outcome.unconfirmed)
            lines.push_back("The service may hold " + what + ": " + whyUnconfirmed(error) + ".");
        lines.push_back("Still kept in " + directory + ", " +
                        (outcome.unconfirmed ? "not confirmed by the service" : "not sent") + ": " +
                        what + ".");
        lines.push_back(flushAdvice);
        return lines;
    }
    // Refused: told as the resume failed, unless the store could not let it go.
    if (!stillStored)
        return {};
    return {refusedLine(sending.text, sending.key, error, false, directory)};
}

} // namespace velmora::demo
