#pragma once

#include "velmora/models.hpp"
#include "velmora/ui/export.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/widget_appearance.hpp"
#include "velmora/widget_copy.hpp"

#include <QWidget>

#include <memory>
#include <string>

namespace velmora {

namespace detail {
class WidgetMessageRowPrivate;
}

/// One message of a conversation, drawn as the widget's transcript draws it: a bubble at the
/// trailing edge for the visitor's own messages (direction "inbound"), at the leading edge for
/// every other, holding the author tag, the text, at most one piece of attached content (the
/// message's form, its order details, or a note that its form is only available in the chat)
/// and its attachments. The bubble is as wide as its content, at most as wide as the row.
///
/// With a controller, the message's form can be filled in and sent and its attachments
/// downloaded and exported, each through the controller; without one the row is read-only.
/// GUI thread only; the controller runs on the GUI thread's executor
/// (`VelmoraQtExecutionContext`). The row follows the platform's settings (colour scheme,
/// reduced motion, text size) and its layout direction as they change.
class VELMORA_UI_EXPORT VelmoraWidgetMessageRow final : public QWidget {
    Q_OBJECT

public:
    /// `locale` is that of the procedure texts (author tag, attachment label); `settings`
    /// defaults to the desktop's (`VelmoraDesktopPlatformSettings`).
    VelmoraWidgetMessageRow(VelmoraMessage message, VelmoraWidgetAppearance appearance,
                            VelmoraWidgetCopy copy,
                            std::shared_ptr<VelmoraWidgetController> controller, std::string locale,
                            bool reduceMotion,
                            std::shared_ptr<VelmoraPlatformSettings> settings = nullptr,
                            QWidget* parent = nullptr);
    ~VelmoraWidgetMessageRow() override;

    const VelmoraMessage& message() const noexcept;
    /// A new value of the same message, drawn in place: what the visitor did in the row (form
    /// answers, a running download) stays.
    void setMessage(VelmoraMessage message);
    void setReduceMotion(bool reduceMotion);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class detail::WidgetMessageRowPrivate;
    std::unique_ptr<detail::WidgetMessageRowPrivate> d_;
};

} // namespace velmora
