#pragma once

// Whether a control's focus mark keeps to the room the control leaves for it.
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_outside.hpp"
#include "views/keyboard/scroll_area_focus_mark.hpp"
#include "views/procedures/procedure_choice_list.hpp"

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace velmora::testing {

inline bool differ(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
           std::abs(qBlue(a) - qBlue(b)) > 24;
}

/// Where the control's mark lies: around the control, or around the row of a list that has the
/// keyboard.
inline QRect markBounds(QWidget& control) {
    if (auto* list = qobject_cast<detail::ProcedureChoiceListView*>(&control))
        return list->rowRect(list->currentRow());
    return control.rect();
}

/// Whether `control` (its mark's bounds, with the ring drawn outside it and the row drawn around
/// it) lies whole in every scroll area around it; where it is taller or wider than the area's
/// viewport, whether it fills the viewport from its start: its top, its leading edge.
inline bool markInView(QWidget& control) {
    QRect bounds = markBounds(control);
    if (bounds == control.rect())
        bounds = detail::keyboardShownRect(control);
    for (QWidget* w = control.parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area || !area->viewport()->isAncestorOf(&control))
            continue;
        const QRect port = area->viewport()->rect();
        const QRect shown(control.mapTo(area->viewport(), bounds.topLeft()), bounds.size());
        // Along one axis: whole, or longer than the viewport with its start inside it and the
        // rest reaching past the viewport's far edge.
        const auto seen = [](int start, int end, int portEnd) {
            if (end - start <= portEnd)
                return start >= 0 && end <= portEnd;
            return start >= 0 && start < portEnd;
        };
        if (!seen(shown.top(), shown.bottom() + 1, port.height()))
            return false;
        const bool rightToLeft = area->layoutDirection() == Qt::RightToLeft;
        if (!(rightToLeft ? seen(port.width() - shown.right() - 1, port.width() - shown.left(),
                                 port.width())
                          : seen(shown.left(), shown.right() + 1, port.width())))
            return false;
    }
    return true;
}

/// What shows `control`'s mark: the control, or the part of the widget around it where a mark
/// drawn outside the control lies.
inline QImage markPicture(QWidget& control) {
    const QWidget* frame = detail::focusMarkOutsideFrame(control);
    QWidget& pictured = frame ? *frame->parentWidget() : control;
    return pictured.grab(frame ? frame->geometry() : control.rect())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

/// What is wrong with the mark `control` shows now: it must be seen, lie in the room along the
/// edges of its bounds only (or, for a mark drawn outside the control, in the gap along the
/// outside of its edges), and that room must hold nothing else. Empty when all holds.
inline std::string markFault(QWidget& control, QWidget& panel) {
    // What is pictured, and where the mark's room lies in the picture: between `bounds` and
    // `content`.
    QRect bounds = markBounds(control);
    QRectF content = detail::focusMarkContent(QRectF(bounds));
    if (const QWidget* frame = detail::focusMarkOutsideFrame(control)) {
        bounds = QRect(QPoint(), frame->size());
        content =
            QRectF(control.mapTo(frame->parentWidget(), QPoint()) - frame->pos(), control.size());
    }
    const auto picture = [&] { return markPicture(control); };
    const QImage marked = picture();
    // The same picture with the mark drawn in no colour at all.
    const detail::FocusMarkColors colors = detail::focusMarkColors(panel);
    detail::setFocusMarkColors(panel, {Qt::transparent, Qt::transparent});
    const QImage plain = picture();
    detail::setFocusMarkColors(panel, colors);
    // The pictures are in device pixels: under a scale factor a control's point is more than one
    // of them, and an edge at a fraction of a pixel shares the pixel it crosses between what lies
    // on either side of it. Only whole pixels are judged.
    const double scale = marked.devicePixelRatio();
    const QRectF outer(QRectF(bounds).topLeft() * scale, QRectF(bounds).size() * scale);
    const QRectF inner(content.topLeft() * scale, content.size() * scale);
    const auto pixel = [](int x, int y) { return QRectF(x, y, 1, 1); };
    const auto at = [&](int x, int y) { return QPointF((x + 0.5) / scale, (y + 0.5) / scale); };
    const auto inRoom = [&](int x, int y) {
        return outer.contains(pixel(x, y)) && !inner.intersects(pixel(x, y));
    };
    const auto inContent = [&](int x, int y) {
        return inner.contains(pixel(x, y)) || !outer.intersects(pixel(x, y));
    };
    // What lies behind the control: the room's most common colour.
    std::map<QRgb, int> counts;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (inRoom(x, y))
                ++counts[plain.pixel(x, y) | 0xff000000];
    QRgb behind = 0;
    int most = 0;
    for (const auto& [color, count] : counts)
        if (count > most)
            std::tie(behind, most) = std::tie(color, count);
    int markPixels = 0;
    std::ostringstream fault;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const bool room = inRoom(x, y);
            if (differ(marked.pixel(x, y), plain.pixel(x, y))) {
                if (inContent(x, y)) {
                    fault << "the mark covers the content at " << at(x, y).x() << ","
                          << at(x, y).y();
                    return fault.str();
                }
                ++markPixels;
            } else if (room && differ(plain.pixel(x, y), behind)) {
                fault << "the control draws in the mark's room at " << at(x, y).x() << ","
                      << at(x, y).y();
                return fault.str();
            }
        }
    if (markPixels < bounds.width() + bounds.height())
        fault << "the mark cannot be seen (" << markPixels << " pixels)";
    return fault.str();
}

} // namespace velmora::testing
