#include "controller/controller_errors.hpp"
#include "controller/conversation/failed_send.hpp"
#include "controller/own_texts.hpp"
#include "controller/widget_controller_core.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/files/bounded_file_read.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "velmora/attachment_file.hpp"

// Files for the next message. Each is read into memory when it is added (the list is saved
// with the draft, so a reopened widget shows the same files); the client validates and uploads
// them when the message is sent. A file's size is known before it is read: one over its limit
// is refused without reading it.
//
// The MIME types, kinds and limits are the client's own (`detail/rules/attachment_rules.hpp`), so a
// file added here always passes the client's check of its draft. The widget's documented kind
// rule goes by prefix ("image/..." is an image, "video/..." a video); on the MIME types that
// the extension table gives, which are the only ones the widget makes, it names the same kind
// as the client's list of exact types.

namespace velmora {

namespace asio = boost::asio;

void VelmoraWidgetController::addAttachment(const std::filesystem::path& file) {
    const auto self = core_->shared_from_this();
    // A refusal never hides a failed send's error: its retry is what the visitor needs most,
    // and the files it would send are exactly what refuses a new one.
    // A name is bytes; the drafts file and the service only ever see text.
    const std::string fileName = attachmentFileNameText(file.filename().string());
    // `words`: the widget's own text of the refusal, which the band beside the composer shows.
    const auto refuse = [&](VelmoraError why, const char* words) {
        // Only beside an error that offers its retry: a send refused for good waits for nothing.
        const auto& shown = core_->error();
        if (!(core_->conversation().preservesError() && shown && detail::offersTryAgain(*shown))) {
            core_->actions().refuseFile(why, false);
            return;
        }
        core_->actions().refuseFile(
            VelmoraError(why.code(), why.status(), std::nullopt,
                         detail::ownText(core_->textLocale(), words,
                                         {{"name", fileName}}))
                .withDetail(why.message()),
            true);
    };
    const auto& drafts = core_->drafts();
    if (core_->destroyed() || drafts.startedMessage() ||
        drafts.published().pendingAttachments.size() >= detail::kMaxAttachments) {
        refuse(VelmoraError(VelmoraErrorCode::payloadTooLarge,
                            "Attachment policy limits were exceeded."),
               "file.noMoreFiles");
        return;
    }
    const std::string type = detail::mimeTypeForFileName(fileName);
    const std::string fileKind = detail::attachmentKind(type, fileName);
    const auto limit = fileKind == "image" ? detail::kMaxImageBytes : detail::kMaxAttachmentBytes;
    std::optional<Data> data;
    try {
        data = detail::readFileWithinLimit(file, static_cast<std::uint64_t>(limit));
    } catch (const std::exception&) {
        refuse(VelmoraError(VelmoraErrorCode::fieldInvalid, "Attachment could not be read."),
               "file.unreadable");
        return;
    }
    if (!data || data->empty()) {
        refuse(VelmoraError(VelmoraErrorCode::payloadTooLarge, "Attachment is too large."),
               data ? "file.empty" : "file.tooLarge");
        return;
    }
    core_->actions().endFileRefusal();
    core_->drafts().addFile(VelmoraAttachmentDraft({.id = detail::uuidString(),
                                                    .fileName = fileName,
                                                    .mimeType = type,
                                                    .kind = fileKind,
                                                    .data = std::move(*data)}));
}

void VelmoraWidgetController::removeAttachment(const VelmoraAttachmentDraft& attachment) {
    const auto self = core_->shared_from_this();
    if (core_->drafts().startedMessage()) {
        return; // the files belong to the message being started
    }
    const std::string id = attachment.id; // the argument may be an element of the list
    core_->actions().endFileRefusal();
    core_->drafts().removeFile(id);
}

const std::optional<VelmoraError>& VelmoraWidgetController::attachmentError() const {
    return core_->actions().attachmentError();
}

void detail::ControllerActions::refuseFile(const VelmoraError& why, bool failedSendWaits) {
    if (failedSendWaits) {
        refusedBeside_ = core_.error();
        core_.publish(VelmoraWidgetProperty::attachmentError, attachmentError_, why);
        return;
    }
    // Nothing else is shown: the refusal is the error, and an earlier band line is over.
    endFileRefusal();
    core_.setError(why);
}

void detail::ControllerActions::endFileRefusal() {
    refusedBeside_.reset();
    if (attachmentError_) {
        core_.publish(VelmoraWidgetProperty::attachmentError, attachmentError_, std::nullopt);
    }
}

void detail::ControllerActions::errorChanged() {
    // The refusal explained why a file could not join the failed send: once that send's error
    // is over (delivered, dismissed, replaced), so is the explanation.
    if (attachmentError_ && core_.error() != refusedBeside_) {
        endFileRefusal();
    }
}

asio::awaitable<Data> VelmoraWidgetController::downloadAttachment(VelmoraAttachment attachment) {
    const auto self = core_->shared_from_this();
    std::exception_ptr failure;
    try {
        co_return co_await core_->client()->downloadAttachment(std::move(attachment));
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancellation(failure)) {
        std::rethrow_exception(failure); // the caller's own cancellation: nothing to show
    }
    const VelmoraError published = detail::publishedError(failure, "Attachment download failed.");
    core_->setError(published);
    throw published;
}

bool VelmoraWidgetController::canDownloadAttachment(const VelmoraAttachment& attachment) const {
    return core_->client()->canDownloadAttachment(attachment);
}

} // namespace velmora
