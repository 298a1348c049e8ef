#pragma once

// Whether a control's focus mark keeps to the room the control leaves for it.
#include "views/procedures/procedure_choice_list.hpp"
#include "views/shared/focus_mark.hpp"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace velmora::testing {

inline QImage markPicture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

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

/// What is wrong with the mark `control` shows now: it must be seen, lie in the room along the
/// edges of its bounds only, and that room must hold nothing else. Empty when all holds.
inline std::string markFault(QWidget& control, QWidget& panel) {
    const QImage marked = markPicture(control);
    // The same picture with the mark drawn in no colour at all.
    const detail::FocusMarkColors colors = detail::focusMarkColors(panel);
    detail::setFocusMarkColors(panel, {Qt::transparent, Qt::transparent});
    const QImage plain = markPicture(control);
    detail::setFocusMarkColors(panel, colors);
    const QRect bounds = markBounds(control);
    const QRect content = detail::focusMarkContent(bounds);
    const auto inRoom = [&](int x, int y) {
        return bounds.contains(x, y) && !content.contains(x, y);
    };
    // What lies behind the control: the room's most common colour.
    std::map<QRgb, int> counts;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        for (int x = bounds.left(); x <= bounds.right(); ++x)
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
                if (!room) {
                    fault << "the mark covers the content at " << x << "," << y;
                    return fault.str();
                }
                ++markPixels;
            } else if (room && differ(plain.pixel(x, y), behind)) {
                fault << "the control draws in the mark's room at " << x << "," << y;
                return fault.str();
            }
        }
    if (markPixels < bounds.width() + bounds.height())
        fault << "the mark cannot be seen (" << markPixels << " pixels)";
    return fault.str();
}

} // namespace velmora::testing
