#pragma once

#include "velmora/error.hpp"

#include <optional>
#include <string_view>

// What a failed send of a message leaves, decided from how far the client says it got
// (`VelmoraError::sendStage`), in one place (`send_outcome.cpp`): the controller keeps by it,
// and the transcript's error row says it and offers Try again by it.
namespace velmora::detail {

enum class FailedSendKeeps {
    /// The service holds none of it and nothing is kept: the text and files are the visitor's
    /// again, for a new send.
    nothing,
    /// The message is kept under its key; Try again sends it once.
    message,
    /// The service holds the message and nothing of it is left to send: its files went, or
    /// were given up for good (`unsentFiles`).
    delivered,
    /// The service holds the message; its files are kept, and Try again finishes them.
    files,
    /// The message is kept whole, under its key, behind the files of an earlier message that the
    /// client keeps (a failure stamped `kept` with `filesKept`, the widget's own stamp): Try
    /// again finishes those files, then sends it.
    behindFiles,
};

/// What the failed send that `error` tells of keeps; nothing for a failure that is no send's
/// (or one the client did not stage).
std::optional<FailedSendKeeps> whatAFailedSendKeeps(const VelmoraError& error);

/// Whether the error row offers Try again: for a failed send whenever something of it is kept
/// (Try again finishes it, whatever the failure's code), for anything else when a retry may cure
/// it (`widgetMayRetry`).
bool offersTryAgain(const VelmoraError& error);

/// The key of the widget's own text (`ownText`) that tells the visitor what the failed send that
/// `error` tells of leaves, or nothing where the copy's words for a kept message say it. Never
/// "Your message was sent" of a message the composer still holds.
std::optional<std::string_view> ownWordsOfFailedSend(const VelmoraError& error);

} // namespace velmora::detail
