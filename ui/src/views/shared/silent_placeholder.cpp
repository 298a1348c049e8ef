/*
 * Draws a placeholder over a QLineEdit through a child widget instead of the field's own
 * placeholder, so the text is not offered as the field's description. setSilentPlaceholder clears
 * the field's own placeholder, then finds or creates the one child named kName and hands it the
 * text. That child watches the field's events and its textChanged signal, and follow() keeps it
 * covering the field and visible only while it has text and the field is empty. Painting rebuilds
 * the field's content rectangle from the style, then shrinks the type before it elides.
 */
#include "views/shared/silent_placeholder.hpp"

#include "platform/qt_child.hpp"

#include <QEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace velmora::detail {

namespace {

// The room the field keeps around its text, as it keeps it around its own placeholder.
constexpr int kHorizontalMargin = 2;
// The object name by which setSilentPlaceholder finds an existing overlay among the field's direct
// children, so repeated calls reuse one overlay.
constexpr const char* kName = "velmora.silent-placeholder";
// How far a placeholder too long for its field shrinks its type before it ends in an ellipsis.
constexpr double kSmallestType = 0.75;

/// Laid over the whole field, clear to the mouse; draws the text while the field is empty.
class SilentPlaceholder final : public QWidget {
public:
    // A child of the field, owned by it; clear to the mouse and never focused, so clicks and the
    // keyboard still reach the field.
    explicit SilentPlaceholder(QLineEdit& field) : QWidget(&field), field_(field) {
        setObjectName(kName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        field.installEventFilter(this);
        // Typing, or setText on the field, shows or hides the overlay at once.
        QObject::connect(&field, &QLineEdit::textChanged, this, [this] { follow(); });
        follow();
    }

    void setText(const QString& text) {
        text_ = text;
        follow();
        update();
    }

protected:
    // Each of these changes moves the field's content area or changes its type, colours or
    // direction. Returning false never consumes the event, so the field still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &field_) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::PaletteChange:
            case QEvent::LayoutDirectionChange:
            case QEvent::StyleChange:
                follow();
                update();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QStyleOptionFrame option;
        option.initFrom(&field_);
        // The frame option is filled as the field fills its own, so subElementRect returns the
        // rectangle the field draws its text in.
        option.rect = field_.contentsRect();
        option.lineWidth =
            field_.hasFrame()
                ? field_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field_)
                : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (field_.isReadOnly())
            option.state |= QStyle::State_ReadOnly;
        option.features = QStyleOptionFrame::None;
        QRect area = field_.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field_);
        area = area.marginsRemoved(field_.textMargins());

        const QFontMetrics metrics = field_.fontMetrics();
        const int lineHeight = std::max(metrics.boundingRect(text_).height(), metrics.height());
        int top = area.y() + (area.height() - lineHeight + 1) / 2;
        const Qt::Alignment vertical = field_.alignment() & Qt::AlignVertical_Mask;
        if (vertical == Qt::AlignTop)
            top = area.y() + 1;
        else if (vertical == Qt::AlignBottom)
            top = area.y() + area.height() - lineHeight - 1;
        const QRect line(area.x() + kHorizontalMargin, top, area.width() - 2 * kHorizontalMargin,
                         lineHeight);

        // Too long for the field: a smaller type, down to a floor, before the ellipsis.
        QFont font = field_.font();
        // A font sized in pixels reports no positive point size; the resolved one is taken so the
        // loop below can step in points.
        if (font.pointSizeF() <= 0) // sized in pixels
            font.setPointSizeF(QFontInfo(font).pointSizeF());
        const double floor = font.pointSizeF() * kSmallestType;
        // Half a point at a time, clamped at the floor. At 12 pt the floor is 9 pt, so there are
        // at most six steps. Text still too wide at the floor is elided at the right.
        while (font.pointSizeF() > floor &&
               QFontMetrics(font).horizontalAdvance(text_) > line.width())
            font.setPointSizeF(std::max(floor, font.pointSizeF() - 0.5));

        QPainter painter(this);
        painter.setClipRect(area);
        painter.setFont(font);
        painter.setPen(field_.palette().placeholderText().color());
        // The direction comes from the placeholder's own text, and visualAlignment turns the
        // field's leading or trailing alignment to match it.
        const Qt::LayoutDirection direction =
            text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        painter.setLayoutDirection(direction);
        painter.drawText(line, QStyle::visualAlignment(direction, field_.alignment()),
                         QFontMetrics(font).elidedText(text_, Qt::ElideRight, line.width()));
    }

private:
    void follow() {
        setGeometry(field_.rect());
        // An empty placeholder text always hides the overlay, whatever the field holds.
        setVisible(!text_.isEmpty() && field_.text().isEmpty());
    }

    QLineEdit& field_;
    QString text_;
};

} // namespace

void setSilentPlaceholder(QLineEdit& field, const QString& text) {
    // Clearing the field's own placeholder keeps the text from being drawn twice.
    field.setPlaceholderText(QString());
    auto* shown = static_cast<SilentPlaceholder*>(
        field.findChild<QWidget*>(kName, Qt::FindDirectChildrenOnly));
    if (!shown)
        shown = makeQtChild<SilentPlaceholder>(field);
    shown->setText(text);
}

} // namespace velmora::detail
