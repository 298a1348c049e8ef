#pragma once

#include <QColor>
#include <QWidget>

namespace velmora::detail {

enum class Glyph { chevronUp, chevronDown, chevronRight, magnifier, info, warning };

/// The small line symbols of the help content, drawn in one colour.
class GlyphView final : public QWidget {
    Q_OBJECT

public:
    GlyphView(Glyph glyph, QColor color, int box, QWidget* parent = nullptr);
    void setColor(const QColor& color) { setGlyph(glyph_, color); }
    void setGlyph(Glyph glyph, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
    QColor color_;
};

} // namespace velmora::detail
