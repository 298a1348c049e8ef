#pragma once

#include "platform/text/text_block.hpp"
#include "views/attachments/attachment_model.hpp"

#include <QAbstractButton>

class QTimer;

namespace velmora::detail {

/// One attachment of a message row: a download button (with its progress look) or a plain
/// label, as its model says. A label is not clickable and takes no focus.
///
/// The row keeps the view through its redraws and hands it each new model, so a button keeps
/// the keyboard through its own download: while a download runs the buttons are unavailable,
/// and the one holding the focus stays focusable but ignores presses until it is available.
class MessageAttachmentView final : public QAbstractButton {
    Q_OBJECT

public:
    explicit MessageAttachmentView(const AttachmentModel& model, QWidget* parent = nullptr);
    void apply(const AttachmentModel& model);
    const AttachmentModel& model() const noexcept { return model_; }
    /// Whether a press downloads now (a label never does).
    bool available() const noexcept {
        return model_.content != AttachmentContent::label && model_.enabled;
    }
    /// Where the progress arc starts, in degrees; it turns while the download runs.
    int spinnerAngle() const noexcept { return angle_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int naturalWidth(int maxWidth) const;
    /// The room the view keeps along each edge for its focus mark (none for a label).
    int markRoom() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double textWidth(int width) const;
    void applyModel();
    void applyAvailability();
    void applySpinning();
    AttachmentModel model_;
    mutable TextBlock title_;
    QTimer* spin_;
    int angle_ = 0;
    /// Unavailable, yet kept enabled because it holds the keyboard focus.
    bool inert_ = false;
    /// What assistive technology was last told of `available()`.
    bool announcedAvailable_ = false;
};

/// Makes assistive technology see a busy attachment as unavailable; done once, by the first view.
void installMessageAttachmentAccessibility();

} // namespace velmora::detail
