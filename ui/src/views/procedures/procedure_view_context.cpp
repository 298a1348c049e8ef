/*
 * Helpers shared by the procedure views: passing a size change up the widget tree, making a
 * bounded text block, and emptying a layout recursively.
 */
#include "views/procedures/procedure_view_context.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/text_block_view.hpp"

#include <QLayout>
#include <QWidget>

#include <memory>

namespace velmora::detail {

void procedureContentResized(QWidget* widget) {
    // Each ancestor is updated, including the last one, which is the widget whose parent has no
    // layout or which has no parent.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        w->updateGeometry();
        // The transcript's list has no layout: it measures its items itself when told.
        if (!w->parentWidget() || !w->parentWidget()->layout())
            break;
    }
}

QWidget* procedureText(const std::string& text, const VelmoraFontSpec& font, VelmoraColor color) {
    auto* view = makeQtChild<TextBlockView>();
    view->apply(boundedText(text, text_bounds::bodyCharacters), toQFont(font), toQColor(color), 0);
    // The accessible name is built from the whole text, not the bounded prefix that is laid out.
    view->setAccessibleName(accessibleText(toQString(text)));
    return view;
}

void clearProcedureLayout(QLayout& layout) {
    // `takeAt(0)` returns null once the layout is empty, and the `unique_ptr` deletes each item it
    // takes out.
    while (std::unique_ptr<QLayoutItem> item{layout.takeAt(0)}) {
        QWidget* widget = item->widget();
        if (widget)
            destroyQtChild(widget);
        else if (QLayout* inner = item->layout())
            clearProcedureLayout(*inner);
    }
}

} // namespace velmora::detail
