#pragma once

#include "views/help/help_content_model.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <QString>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace velmora::detail {

class TextBlockView;

/// How much of a body text shows: a bounded prefix, or all of it as a message in the transcript
/// shows (only the lines in view are laid out at once).
enum class BodyExtent { bounded, whole };

/// Shows `text` on a body view made for another text (or the same one, restyled).
void applyText(TextBlockView& view, const StyledText& text,
               BodyExtent extent = BodyExtent::bounded);

/// A body text (an answer, a step's prompt, a notice): wrapped.
TextBlockView* textBlock(const StyledText& text, QWidget* parent,
                         BodyExtent extent = BodyExtent::bounded);

/// Shows a title from the help content (a question, a workflow's title or description, a home
/// row), or a copy text in its place, on `view`: as written, its line breaks kept, on as many
/// lines as it takes; only a title longer than any a person writes is cut. `whole` is the text
/// converted once for every element that names it (it may be long).
void applyTitle(BoundedTextView& view, const StyledText& text, const QString& whole);

/// A title as `applyTitle` shows it, on a view of its own that takes no clicks.
BoundedTextView* titleBlock(const StyledText& text, const QString& whole, QWidget* parent);
BoundedTextView* titleBlock(const StyledText& text, QWidget* parent);

/// A vertical stack on `widget` with the same margin on every edge.
QVBoxLayout* stack(QWidget* widget, int margin, int spacing);

/// Pads a child horizontally inside a stack.
void addInset(QVBoxLayout* layout, QWidget* child, int inset);

/// Takes every item out of `layout`, leaving the widgets alive; nested rows go with it.
void emptyLayout(QLayout& layout);

} // namespace velmora::detail
