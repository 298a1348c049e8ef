/*
 * Keeps a label a control paints itself in step with that control: matchControl copies font, line
 * height and direction, and followControl redoes whatever a change event touched.
 */
#include "views/shared/control_label.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QWidget>

namespace velmora::detail {

void matchControl(TextBlock& label, const QWidget& control) {
    label.setFont(control.font());
    label.setMetrics({.lineHeight = QFontMetricsF(control.font()).height()});
    label.setLayoutDirection(control.layoutDirection());
}

bool followControl(TextBlock& label, QWidget& control, const QEvent& event) {
    switch (event.type()) {
    case QEvent::FontChange:
        matchControl(label, control);
        return true;
    case QEvent::LayoutDirectionChange:
        label.setLayoutDirection(control.layoutDirection());
        // A new direction leaves the size unchanged, so a repaint is enough and no new geometry is
        // needed.
        control.update();
        return false;
    default:
        return false;
    }
}

} // namespace velmora::detail
