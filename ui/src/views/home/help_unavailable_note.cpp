/*
 * Shows an information glyph beside a text block, top-aligned, with the block taking any extra
 * width. Each `apply` gives the glyph the text's colour and hands the styled text to the block.
 */
#include "views/home/help_unavailable_note.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/help_glyph.hpp"
#include "views/help/help_text.hpp"
#include "views/shared/text_block_view.hpp"

#include <QBoxLayout>

namespace velmora::detail {

HelpUnavailableNote::HelpUnavailableNote(QWidget* parent) : QWidget(parent) {
    setObjectName("velmora.widget.help.unavailable");
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    auto* line = makeQtChild<QHBoxLayout>(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(6);
    // `QColor()` is an invalid colour; the glyph gets its real colour from the first `apply`.
    glyph_ = makeQtChild<GlyphView>(Glyph::info, QColor(), 16, this);
    text_ = textBlock({}, this);
    line->addWidget(glyph_, 0, Qt::AlignTop);
    line->addWidget(text_, 1);
}

void HelpUnavailableNote::apply(const StyledText& text) {
    // Its text is read by the label inside it, once.
    glyph_->setColor(toQColor(text.color));
    applyText(*text_, text);
}

} // namespace velmora::detail
