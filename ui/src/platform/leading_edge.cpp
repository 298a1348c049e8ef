#include "platform/leading_edge.hpp"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace velmora::detail {

QRect atLeadingEdge(const QWidget& parent, const QRect& leftToRight) {
    return QStyle::visualRect(parent.layoutDirection(), parent.rect(), leftToRight);
}

void paintFromLeadingEdge(QPainter& painter, const QWidget& widget) {
    if (widget.layoutDirection() != Qt::RightToLeft)
        return;
    painter.translate(widget.width(), 0);
    painter.scale(-1, 1);
}

void alignLeading(QLabel& label) {
    const Qt::Alignment vertical = label.alignment() & Qt::AlignVertical_Mask;
    const Qt::Alignment horizontal = alignsRight(false, label.layoutDirection())
                                         ? Qt::AlignRight | Qt::AlignAbsolute
                                         : Qt::Alignment(Qt::AlignLeft);
    if ((label.alignment() & ~Qt::AlignVertical_Mask) != horizontal)
        label.setAlignment(horizontal | vertical);
}

} // namespace velmora::detail
