#pragma once

#include <QAccessible>

class QWidget;

namespace velmora::detail {

/// Makes a screen reader meet `widget` as one element of `role` read by its accessible name,
/// and nothing of what it holds: the texts drawn inside it are its name already, and would
/// otherwise be heard a second time.
void readAsOneElement(QWidget& widget, QAccessible::Role role);

} // namespace velmora::detail
