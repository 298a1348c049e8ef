#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

// moc cannot parse the standard library headers the commerce types bring in.
#ifndef Q_MOC_RUN
#include "views/commerce/commerce_message_model.hpp"
#endif

namespace velmora::detail {

/// A message's commerce result, read-only: a store choice, an order list or one order in
/// detail, under a separator line. A result that does not parse draws nothing and takes no
/// space.
///
/// One widget paints every line, so a result of thousands of orders costs a few values per line
/// rather than a tree of child widgets: each distinct text is converted and its single-line width
/// measured once, a width places every line with arithmetic (laying out only texts that wrap
/// there), and painting draws only the lines in the painted region. Each line is an element for
/// assistive technology.
class VelmoraCommerceMessageView final : public QWidget {
    Q_OBJECT

public:
    VelmoraCommerceMessageView(const JSONValue& result, const CommerceTextContext& context,
                               QWidget* parent = nullptr);
    ~VelmoraCommerceMessageView() override;
    VelmoraCommerceMessageView(const VelmoraCommerceMessageView&) = delete;
    VelmoraCommerceMessageView& operator=(const VelmoraCommerceMessageView&) = delete;

    const CommerceMessageModel& model() const noexcept { return model_; }
    /// Every text shown, top to bottom (for tests).
    std::vector<std::string> texts() const;
    /// A text as painted: bounded to what its line shows.
    struct PaintedText {
        QString text;
        QFont font;
        /// Texts of one group stand together (the same part of each line of a list).
        int group = 0;
    };
    /// Every text as painted at the view's width (in its own type before it has one), in the
    /// order of `texts()` (for tests).
    std::vector<PaintedText> paintedTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    /// Where line `index` (one of the model's blocks) lies at the current width; empty while the
    /// view has no width.
    QRect blockRect(int index) const;
    /// Where each text of line `index` is painted at the current width: its own texts in order,
    /// then its amount (for tests).
    std::vector<QRect> textRects(int index) const;
    /// What assistive technology reads for line `index`.
    QString blockAccessibleText(int index) const;
    int blockCount() const noexcept { return static_cast<int>(blocks_.size()); }
    /// True until the view's own destructor has run: Qt may still ask its accessible elements
    /// about it while its base class is being destroyed.
    std::shared_ptr<const bool> alive() const { return alive_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// One distinct text in one font, as shaped. Statuses, dates and amounts repeat across
    /// orders: each distinct text is bounded, converted and measured once.
    struct Shape {
        QString shown;
        int font = 0;
        /// Its width on one line; negative until measured.
        double advance = -1;
        bool breaksLines = false;
        /// Drawn on one line as a label is (the amount): measured as a label measures it.
        bool label = false;
        /// A label whose digits each take the widest digit's width.
        bool tabular = false;
        /// The most lines it takes, the last one ending in an ellipsis when cut; 0 for no limit.
        int maxLines = 0;
    };
    /// One text as painted: its shape, in its colour, and the group of texts that stand
    /// together with it (the same part of each line of a list), which share one type.
    struct Text {
        int shape = 0;
        QColor color;
        int group = 0;
    };
    struct Block {
        int firstText = 0;
        int textCount = 0;
        /// The amount at the trailing edge: the text after the block's own.
        bool trailing = false;
        /// A spacer of at least a few points follows the texts.
        bool spacer = false;
        bool sideBySide = false;
        bool parcelIcon = false;
        bool dividerAbove = false;
        int textSpacing = 0;
        int spacingBefore = 0;
    };
    /// Every line placed at one width.
    struct Placement {
        int width = -1;
        std::vector<int> tops;
        std::vector<int> heights;
        int total = 0;
        /// The pixel size each group of texts shows in at this width: the smallest any of its
        /// texts needs for its words to fit, not below the smallest a visitor reads.
        std::vector<double> groupPixels;
    };
    /// Where a block's parts go at a width: its text column, the amount and the icon.
    struct BlockGeometry {
        int textLeft = 0;
        int textWidth = 0;
        int amountLeft = 0;
        int amountWidth = 0;
    };

    void measureTexts() const;
    const Placement& placementAt(int width) const;
    BlockGeometry blockGeometry(const Block& block, int width) const;
    /// The type `text` is laid out in at `placement`: its own, or its group's where that is
    /// smaller.
    QFont fontFor(const Text& text, const Placement& placement) const;
    /// The pixel size `text` needs for its words to fit `width`.
    double fittedPixels(const Text& text, int width) const;
    /// What `piece` of an amount measures on one line in `font`.
    double amountAdvance(const Shape& shape, const QString& piece, const QFont& font) const;
    /// The amount's lines when it is `width` wide: one, or broken between its words.
    QStringList amountLines(const Text& amount, int width, const Placement& placement) const;
    int amountHeight(const Text& amount, int width, const Placement& placement) const;
    /// Widths of the texts of a side-by-side block within `columnWidth`.
    std::vector<int> sideBySideWidths(const Block& block, int columnWidth) const;
    const Shape& shapeOf(const Text& text) const {
        return shapes_[static_cast<std::size_t>(text.shape)];
    }
    int textHeight(const Text& text, int width, const Placement& placement) const;
    int blockHeight(const Block& block, int width, const Placement& placement) const;
    /// Narrows each group's type to what its texts in `block` need at `width`.
    void fitGroups(const Block& block, int width, Placement& placement) const;
    /// Where the texts of `block` (then its amount) lie in a left-to-right line at `top`.
    std::vector<QRect> placeTexts(const Block& block, int top, int height, int width,
                                  const Placement& placement) const;
    /// Paints `text` at `width` with its top-left corner at `origin`.
    void paintText(QPainter& painter, const Text& text, int width, QPoint origin,
                   const Placement& placement) const;
    /// `rect` mirrored for a right-to-left layout.
    QRect visual(const QRect& rect) const;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    CommerceMessageModel model_;
    std::vector<QFont> fonts_;
    /// The height of a line of each font, as a text block lays it out.
    std::vector<int> lineHeights_;
    /// The height of the amount label in each font.
    std::vector<int> labelHeights_;
    mutable std::vector<Shape> shapes_;
    std::vector<Text> texts_;
    std::vector<Block> blocks_;
    int groupCount_ = 0;
    mutable bool measured_ = false;
    mutable std::array<Placement, 3> placements_;
    mutable std::size_t nextPlacement_ = 0;
};

} // namespace velmora::detail
