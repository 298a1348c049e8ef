#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// moc cannot parse the standard library headers the procedure types bring in.
#ifndef Q_MOC_RUN
#include "views/procedures/procedure_card_model.hpp"
#endif

class QAbstractScrollArea;

namespace velmora::detail {

/// The choices of a procedure step: one button each, in the choice style, 8 points apart.
///
/// One widget paints every choice, so a step of tens of thousands of choices costs a few values
/// per choice rather than a widget each: a choice's label is converted and measured on one line
/// once, a width places every choice with arithmetic, and painting draws only the choices in the
/// painted region. A label that wraps is laid out only near the view: a long list estimates the
/// height of such a label from its characters' widths until it comes within a view's height of
/// what is shown, and then lays it out and corrects the choices below it; the choices shown stay
/// where they are on screen while those above them are corrected. A new step keeps what was
/// measured for every choice whose value and label are unchanged.
///
/// Each choice is a button for the keyboard and for assistive technology: Tab and Shift+Tab
/// (and the arrow keys, Home and End) move from choice to choice before leaving the list,
/// scrolling the choice into view, Space or Enter picks the current one, and each is an
/// accessible button, named by its whole label, that can be pressed or focused. A click picks
/// the choice pressed and released on.
class ProcedureChoiceListView final : public QWidget {
    Q_OBJECT

public:
    using Send = std::function<void(const ProcedureActionCall&)>;

    explicit ProcedureChoiceListView(Send send, QWidget* parent = nullptr);
    ~ProcedureChoiceListView() override;
    ProcedureChoiceListView(const ProcedureChoiceListView&) = delete;
    ProcedureChoiceListView& operator=(const ProcedureChoiceListView&) = delete;

    /// Shows these choices (all in one style, all enabled or none).
    void setChoices(const std::vector<ProcedureButtonModel>& choices);

    int count() const noexcept { return static_cast<int>(rows_.size()); }
    /// The first choice sending `value`, else -1.
    int rowOf(std::string_view value) const;
    /// The choice's whole label: what assistive technology reads.
    QString label(int row) const;
    /// "velmora.widget.procedure.choice." and the choice's value.
    QString identifier(int row) const;
    /// Where the choice lies at the current width; empty while the view has no width.
    QRect rowRect(int row) const;
    /// The choice at `point`, else -1.
    int rowAt(QPoint point) const;
    /// The choice the keyboard is on (-1 for none).
    int currentRow() const noexcept { return current_; }
    /// Moves the keyboard to `row`, scrolling it into view.
    void setCurrentRow(int row);
    /// Sends the choice, as a click on it does; nothing while the choices wait.
    void activate(int row);
    /// False while an action runs: the choices keep their look (the card's busy label says an
    /// action runs) but do nothing, and the keyboard keeps its place among them.
    bool choicesEnabled() const noexcept { return enabled_; }
    /// Choices converted and measured since the view was made (kept ones are not counted again).
    int rowBuilds() const noexcept { return rowBuilds_; }
    /// Choices whose height at the current width is still an estimate (labels that wrap there
    /// and were not laid out yet).
    int estimatedRowCount() const;
    /// True until the view's own destructor has run: Qt may still ask its accessible elements
    /// about it while its base class is being destroyed.
    std::shared_ptr<const bool> alive() const { return alive_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Row {
        ProcedureActionCall call;
        std::string identifier;
        std::string label;
        /// The label as painted: bounded.
        QString shown;
        /// Its width on one line; negative until measured.
        double advance = -1;
        /// `advance` was shaped rather than summed from its characters.
        bool advanceExact = false;
        /// The laid-out height at `laidOutWidth` (-1: none yet), kept for whichever placement
        /// of that width is made again.
        int laidOutWidth = -1;
        int laidOutHeight = 0;
    };
    /// Every choice placed at one width.
    struct Placement {
        int width = -1;
        std::vector<int> tops;
        std::vector<int> heights;
        /// Whether each height is the laid-out one (else an estimate).
        std::vector<char> exact;
        int total = 0;
    };

    const Placement& placementAt(int width) const { return placementFor(width); }
    Placement& placementFor(int width) const;
    /// The width of a character below U+0300 in `font_`; negative for others.
    float simpleAdvance(char16_t unit) const;
    /// The summed widths of the characters of a text of simple letters; negative for others.
    double advanceOf(const QString& text) const;
    /// The laid-out height of the choice at `width`.
    int rowHeight(Row& row, int width) const;
    /// The height of the choice at `width` without laying its label out; `exact` tells whether
    /// that is its laid-out height (a label on one line is).
    int estimatedRowHeight(Row& row, int width, bool& exact) const;
    /// The lines of `text` wrapped at `available`, from its characters' widths.
    int estimatedLines(const QString& text, double available) const;
    /// Lays out the choices [first, last) of `placement` that are estimated and moves those
    /// below. Returns how much the choices before `anchor` grew.
    int layOutRows(Placement& placement, std::size_t first, std::size_t last,
                   std::size_t anchor) const;
    /// Lays out the choices shown and those within a view's height of them.
    void layOutNearView();
    /// Tells the layouts above of a new height and has them take it at once.
    void takeNewHeight();
    /// The scroll area the list is shown in, if any.
    QAbstractScrollArea* scrollArea() const;
    void invalidatePlacements();
    void scrollIntoView(int row);
    void notifyFocus();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Send send_;
    mutable std::vector<Row> rows_;
    ButtonStyle style_;
    ButtonLook look_;
    QFont font_;
    double lineHeight_ = 0;
    double averageAdvance_ = 0;
    /// How far the scroll area must move to keep the choices shown in place once the list has
    /// its corrected height.
    int pendingShift_ = 0;
    bool shiftScheduled_ = false;
    /// The view was at the end of the scroll area when the correction was scheduled.
    bool atEnd_ = false;
    /// The widths of the characters below U+0300 in `font_`; negative until measured.
    mutable std::array<float, 0x300> simpleAdvances_{};
    bool enabled_ = true;
    int current_ = -1;
    int pressed_ = -1;
    int rowBuilds_ = 0;
    mutable std::array<Placement, 3> placements_;
    mutable std::size_t nextPlacement_ = 0;
};

/// Makes every choice list an element for assistive technology with one pressable button per
/// choice. Idempotent; the list calls it.
void installProcedureChoiceAccessibility();

} // namespace velmora::detail
