#pragma once

// Leading and trailing in both writing directions: the host's layout direction (a widget's
// `layoutDirection()`) decides which side is leading.
#include <QRect>
#include <Qt>

class QLabel;
class QLineEdit;
class QPainter;
class QWidget;

namespace velmora::detail {

/// Whether a text's lines start from the right: the leading edge of a right-to-left layout, and
/// in a left-to-right one the leading edge of a text that is itself written right to left.
inline bool alignsRight(bool textRightToLeft, Qt::LayoutDirection layout) noexcept {
    return textRightToLeft || layout == Qt::RightToLeft;
}

/// Where `leftToRight`, a place inside `parent` as it lies in a left-to-right layout, lies in the
/// parent's own direction: mirrored in a right-to-left layout.
QRect inLayoutDirection(const QWidget& parent, const QRect& leftToRight);

/// Turns `painter` round in a right-to-left layout, so that a symbol drawn from the left edge of
/// `widget` lands at its leading edge. For symbols only: text drawn so would read mirrored.
void paintFromLeadingEdge(QPainter& painter, const QWidget& widget);

/// Starts `label`'s lines, or `field`'s text and placeholder, from the leading edge of its
/// layout, now and whenever its layout direction changes (Qt starts them from the side their
/// text is written from).
void keepLeading(QLabel& label);
void keepLeading(QLineEdit& field);

} // namespace velmora::detail
