#pragma once

#include "platform/text/text_block.hpp"

class QEvent;
class QWidget;

namespace velmora::detail {

/// Puts the label a control draws itself in the control's font, with that font's line height,
/// and in its direction.
void matchControl(TextBlock& label, const QWidget& control);

/// Keeps the label in step after a change event of its control: a new direction repaints it; a
/// new font is taken up, and then the control's size hint changed too, which it tells (true) so
/// that the control updates its geometry.
bool followControl(TextBlock& label, QWidget& control, const QEvent& event);

} // namespace velmora::detail
