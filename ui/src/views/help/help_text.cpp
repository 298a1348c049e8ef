/*
 * Builds and restyles the help screen's text views and stacks from styled-text models. The apply
 * functions can run again on an existing view, while the block functions make a view and set it to
 * ignore the mouse so presses reach the tap area or card behind it. The layout helpers make
 * even-margined stacks, inset a child (taking a focus-marked control's room out of the inset and
 * spacing), and clear a layout before its items are put back.
 */
#include "views/help/help_text.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/shared/text_block_view.hpp"

#include <QBoxLayout>

#include <memory>

namespace velmora::detail {

void applyText(TextBlockView& view, const StyledText& text, BodyExtent extent) {
    // The bounded form is cut to text_bounds::bodyCharacters, while the accessible name always
    // carries the full text.
    view.apply(extent == BodyExtent::whole ? toQString(text.text)
                                           : boundedText(text.text, text_bounds::bodyCharacters),
               toQFont(text.font), toQColor(text.color), 0);
    view.setAccessibleName(accessibleText(toQString(text.text)));
}

TextBlockView* textBlock(const StyledText& text, QWidget* parent, BodyExtent extent) {
    auto* view = makeQtChild<TextBlockView>(parent);
    applyText(*view, text, extent);
    // Taps fall through to the card or tap area underneath.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

void applyTitle(BoundedTextView& view, const StyledText& text, const QString& whole) {
    // TextLines::kept keeps the author's line breaks; only past titleCharacters is the title cut.
    view.applyWhole(whole, toQFont(text.font), toQColor(text.color), text_bounds::titleCharacters,
                    TextLines::kept);
}

BoundedTextView* titleBlock(const StyledText& text, const QString& whole, QWidget* parent) {
    auto* view = makeQtChild<BoundedTextView>(parent);
    applyTitle(*view, text, whole);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

BoundedTextView* titleBlock(const StyledText& text, QWidget* parent) {
    return titleBlock(text, toQString(text.text), parent);
}

QVBoxLayout* stack(QWidget* widget, int margin, int spacing) {
    auto* layout = makeQtChild<QVBoxLayout>(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

void addInset(QVBoxLayout* layout, QWidget* child, int inset) {
    auto* row = makeQtChild<QHBoxLayout>();
    row->setContentsMargins(inset, 0, inset, 0);
    if (followsFocusMark(*child)) {
        // A control lines up with the texts beside it: its mark's room comes out of the inset
        // and, where the controls keep apart by twice the room, out of the spacing.
        const int across = inset >= kFocusMarkRoom ? kFocusMarkRoom : 0;
        const int along = layout->spacing() >= 2 * kFocusMarkRoom ? kFocusMarkRoom : 0;
        addFocusMarkItem(*row, *child, 0, QMargins(across, along, across, along));
    } else {
        row->addWidget(child);
    }
    layout->addLayout(row);
}

void emptyLayout(QLayout& layout) {
    // takeAt(0) until it returns null; nested rows are emptied first, then every item is deleted,
    // while the widgets stay with their parent widgets.
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QLayout* nested = item->layout())
            emptyLayout(*nested);
        std::unique_ptr<QLayoutItem> owned(item);
    }
}

} // namespace velmora::detail
