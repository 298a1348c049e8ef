/*
 * Puts one transcript message row inside a public widget. The constructor builds the inner row,
 * using attachment and form services made from the controller when there is one. On each resize
 * the inner row is set to fill this widget. The message, the motion setting and the size queries
 * are passed straight through to it.
 */
#include "velmora/ui/widget_message_row.hpp"

#include "platform/qt_child.hpp"
#include "platform/size_policy.hpp"
#include "views/attachments/attachment_download_service.hpp"
#include "views/forms/form_submission.hpp"
#include "views/transcript/message_row.hpp"

namespace velmora {

namespace detail {

class WidgetMessageRowPrivate {
public:
    // The controller is held for this widget's lifetime, and the attachment and form services are
    // made from it.
    std::shared_ptr<VelmoraWidgetController> controller;
    /// The row itself; this widget only gives it a place.
    MessageRowView* row = nullptr;
};

} // namespace detail

VelmoraWidgetMessageRow::VelmoraWidgetMessageRow(
    VelmoraMessage message, VelmoraWidgetAppearance appearance, VelmoraWidgetCopy copy,
    std::shared_ptr<VelmoraWidgetController> controller, std::string locale, bool reduceMotion,
    std::shared_ptr<VelmoraPlatformSettings> settings, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<detail::WidgetMessageRowPrivate>()) {
    // When no settings are given, the desktop defaults are used, so the row always receives a
    // settings object.
    if (!settings)
        settings = std::make_shared<VelmoraDesktopPlatformSettings>();
    auto& d = *d_;
    d.controller = std::move(controller);
    std::shared_ptr<detail::MessageRowAttachmentService> attachments;
    std::shared_ptr<detail::ConversationFormService> forms;
    // Without a controller, both services stay null and the row is built without them.
    if (d.controller) {
        attachments = detail::makeControllerAttachmentService(d.controller);
        forms = detail::makeControllerFormService(d.controller);
    }
    // The row is a Qt child of this widget, so Qt destroys it along with this widget; `d.row` does
    // not own it.
    d.row = detail::makeQtChild<detail::MessageRowView>(
        std::move(message), std::move(appearance), std::move(copy), std::move(attachments),
        std::move(locale), reduceMotion, std::move(settings), nullptr, std::move(forms), this);
    // When the row's content changes size, the enclosing layout is told to ask `heightForWidth`
    // again.
    d.row->onSizeChanged = [this] { updateGeometry(); };
    setSizePolicy(detail::heightForWidthPolicy(QSizePolicy::Preferred));
}

// The destructor is defaulted here, where `WidgetMessageRowPrivate` is complete, because
// `unique_ptr` needs the full type to delete it.
VelmoraWidgetMessageRow::~VelmoraWidgetMessageRow() = default;

const VelmoraMessage& VelmoraWidgetMessageRow::message() const noexcept {
    return d_->row->message();
}

void VelmoraWidgetMessageRow::setMessage(VelmoraMessage message) {
    d_->row->setMessage(std::move(message));
}

void VelmoraWidgetMessageRow::setReduceMotion(bool reduceMotion) {
    d_->row->setReduceMotion(reduceMotion);
}

bool VelmoraWidgetMessageRow::hasHeightForWidth() const {
    return true;
}

int VelmoraWidgetMessageRow::heightForWidth(int width) const {
    return d_->row->heightForWidth(width);
}

QSize VelmoraWidgetMessageRow::sizeHint() const {
    return d_->row->sizeHint();
}

void VelmoraWidgetMessageRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The inner row always covers this widget's whole rect, so the heights that are passed through
    // match what is drawn.
    d_->row->setGeometry(rect());
}

} // namespace velmora
