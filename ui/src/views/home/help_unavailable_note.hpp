#pragma once

#include "views/help/help_content_model.hpp"

#include <QWidget>

namespace velmora::detail {

class GlyphView;
class TextBlockView;

/// The home screen's note that help is not offered, beside an information symbol.
class HelpUnavailableNote final : public QWidget {
    Q_OBJECT

public:
    explicit HelpUnavailableNote(QWidget* parent = nullptr);
    void apply(const StyledText& text);

private:
    GlyphView* glyph_ = nullptr;
    TextBlockView* text_ = nullptr;
};

} // namespace velmora::detail
