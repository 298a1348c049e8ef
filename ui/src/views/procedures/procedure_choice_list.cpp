/*
 * Draws a step's choices as one focusable widget that paints each choice as a rounded button,
 * rather than one widget per choice. setChoices rebuilds the rows, keeping each unchanged row with
 * its measured label. Row heights at a given width are held in a small ring of placements, each
 * holding tops, heights and whether each height is exact. Lists of up to allLaidOutRows choices
 * are measured exactly; longer ones start from estimates that painting and keyboard movement
 * replace near the view, shifting the scroll bar so what is on screen stays put. Clicks, keys and
 * assistive technology all end in activate, which passes a copy of the row's call to send_.
 */
#include "views/procedures/procedure_choice_list.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "platform/text/text_block.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::detail {

namespace {

// 8 between the rows' shapes: each row's bounds hold the mark's room on either side.
constexpr int rowSpacing = 8 - 2 * kFocusMarkRoom;
/// Lists up to this long lay out every label that wraps; longer ones only those near the view.
constexpr std::size_t allLaidOutRows = 200;

// Rounds up so a fractional height never cuts the last pixel of text: 17.2 gives 18.
int ceilToInt(double value) {
    return static_cast<int>(std::ceil(value));
}

} // namespace

// The accessibility factory is installed before the list can be asked for its interface, and
// strong focus lets both Tab and a click focus the list.
ProcedureChoiceListView::ProcedureChoiceListView(Send send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    installProcedureChoiceAccessibility();
    setObjectName("velmora.widget.procedure.choices");
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
    setFocusPolicy(Qt::StrongFocus);
    followFocusMark(*this);
}

// Clears the flag the accessibility elements share, so none of them reads the list once its
// destruction starts.
ProcedureChoiceListView::~ProcedureChoiceListView() {
    *alive_ = false;
}

void ProcedureChoiceListView::setChoices(const std::vector<ProcedureButtonModel>& choices) {
    // All rows take the first choice's style and enabled state; an empty list keeps the previous
    // style.
    const ButtonStyle style = choices.empty() ? style_ : choices.front().style;
    const ButtonLook look = buttonLook(style, false);
    // A new look, or a list built from nothing, recomputes the font, its line height and its
    // average width, and empties the per-character width cache, where -1 marks a width not yet
    // measured.
    const bool restyled = look != look_ || rows_.empty();
    style_ = style;
    look_ = look;
    if (restyled) {
        font_ = toQFont(look_.font);
        const QFontMetricsF metrics(font_);
        lineHeight_ = metrics.height();
        averageAdvance_ = metrics.averageCharWidth();
        simpleAdvances_.fill(-1);
    }

    // A choice whose value and label are unchanged keeps its converted and measured label,
    // whether it stayed in place (a redraw of the same step) or moved.
    std::vector<Row> old = std::move(rows_);
    rows_.clear();
    rows_.reserve(choices.size());
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> moved;
    bool indexed = false;
    // First tries the row at the same index, which is the common case for a redraw of the same
    // step. Only on a miss is the map of old rows by value and label built, once per call. A row
    // found through the map is erased from it, so two identical choices take two different old
    // rows.
    const auto reuse = [&](std::size_t at, const ProcedureButtonModel& choice) -> Row* {
        if (at < old.size() && old[at].call == choice.call && old[at].label == choice.title)
            return &old[at];
        if (!indexed) {
            indexed = true;
            for (std::size_t i = 0; i < old.size(); ++i)
                moved.emplace(
                    std::pair<std::string_view, std::string_view>{old[i].call.value, old[i].label},
                    i);
        }
        const auto found = moved.find({choice.call.value, choice.title});
        // The map matches only value and label, so the whole call, action included, is compared
        // here.
        if (found == moved.end() || old[found->second].call != choice.call)
            return nullptr;
        Row* row = &old[found->second];
        moved.erase(found);
        return row;
    };
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto& choice = choices[i];
        // A kept row whose shown label is null is built anew. On a new look, a kept row's width
        // and height are marked unmeasured, since both depend on the font.
        if (Row* kept = reuse(i, choice); kept && !kept->shown.isNull()) {
            rows_.push_back(std::move(*kept));
            if (restyled) {
                rows_.back().advance = -1;
                rows_.back().laidOutWidth = -1;
            }
            continue;
        }
        // Counts the rows whose label is converted and bounded anew.
        ++rowBuilds_;
        // The label shown is cut to the label character bound, and -1 leaves its width unmeasured.
        rows_.push_back({choice.call, choice.identifier, choice.title,
                         boundedLabel(choice.title, text_bounds::labelCharacters), -1});
    }
    // Keeps the current row within the new list: current 5 with 3 choices becomes 2, and an empty
    // list leaves it at -1.
    if (current_ >= count())
        current_ = count() - 1;
    // A press begun on the old rows cannot activate one of the new ones.
    pressed_ = -1;
    const bool enabled = choices.empty() || choices.front().enabled;
    if (enabled != enabled_) {
        enabled_ = enabled;
        // Assistive technology hears of the disabled state only when it changes, and only while
        // accessibility is active.
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Cached placements hold the old rows' heights, so each is marked for recomputation before the
    // geometry is asked for again.
    invalidatePlacements();
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        // Tells assistive technology the children were replaced, since elements are cached by
        // index.
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

// A linear search for the first row with that value; gives -1 when none has it.
int ProcedureChoiceListView::rowOf(std::string_view value) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].call.value == value)
            return static_cast<int>(i);
    return -1;
}

QString ProcedureChoiceListView::label(int row) const {
    return row >= 0 && row < count()
               ? accessibleText(toQString(rows_[static_cast<std::size_t>(row)].label))
               : QString();
}

QString ProcedureChoiceListView::identifier(int row) const {
    return row >= 0 && row < count() ? toQString(rows_[static_cast<std::size_t>(row)].identifier)
                                     : QString();
}

// A width of -1 never matches, since the shown calls ask for placements only at widths of at least
// 1.
void ProcedureChoiceListView::invalidatePlacements() {
    for (auto& placement : placements_)
        placement.width = -1;
}

// Looks up the width of one UTF-16 unit in a lazily filled table. Control characters, C1 controls
// and units past the table give -1, which callers take to mean the character is not simple.
float ProcedureChoiceListView::simpleAdvance(char16_t unit) const {
    if (unit < 0x20 || (unit >= 0x7f && unit < 0xa0) || unit >= simpleAdvances_.size())
        return -1;
    float& advance = simpleAdvances_[unit];
    if (advance < 0)
        advance = static_cast<float>(QFontMetricsF(font_).horizontalAdvance(QChar(unit)));
    return advance;
}

double ProcedureChoiceListView::advanceOf(const QString& text) const {
    // Labels are mostly short texts of simple letters: their width on one line is the sum of
    // their characters' widths, looked up once per character, and shaping is left to the few
    // that come close to the width or hold anything else.
    double sum = 0;
    for (const QChar c : text) {
        const float advance = simpleAdvance(c.unicode());
        if (advance < 0)
            return -1;
        sum += advance;
    }
    return sum;
}

double ProcedureChoiceListView::labelWidth(int width) const {
    return std::max(1.0, width - 2 * (look_.horizontalPadding + kFocusMarkRoom));
}

// Cached per row for the last width laid out. Example: with 200 available, a summed width of 185
// exceeds 180, so the label is measured exactly; an exact 190 still fits, so it stays one line and
// no text block is laid out.
int ProcedureChoiceListView::rowHeight(Row& row, int width) const {
    if (row.laidOutWidth == width)
        return row.laidOutHeight;
    const double available = labelWidth(width);
    // Most labels fit on one line: only a label that wraps at this width is laid out.
    if (row.advance < 0) {
        row.advance = advanceOf(row.shown);
        row.advanceExact = false;
    }
    // Kerning and ligatures move a summed width by a few percent at most.
    if (!row.advanceExact && (row.advance < 0 || row.advance > available * 0.9)) {
        row.advance = QFontMetricsF(font_).horizontalAdvance(row.shown);
        row.advanceExact = true;
    }
    double labelHeight = lineHeight_;
    // Only a label wider than the room, or one holding a line feed, is laid out in a text block to
    // find its wrapped height.
    if (row.advance > available || row.shown.contains(QChar::LineFeed)) {
        TextBlock block;
        block.setText(row.shown);
        block.setFont(font_);
        block.setMetrics({.lineHeight = lineHeight_});
        labelHeight = block.measure(available).height();
    }
    row.laidOutWidth = width;
    // The row is at least the look's minimum height, rounded up, plus the focus mark's room.
    row.laidOutHeight = withFocusMarkRoom(ceilToInt(std::max(look_.minimumHeight, labelHeight)));
    return row.laidOutHeight;
}

// Example at 100 available, with letters 20 wide and a space 10 wide: in "aaa bbb" the b's reach
// 90, and the third would make 110, so a second line starts and the word's 20 moves down, giving 2
// lines. Once a character without a simple width appears, the rest are skipped and the average
// width is used: 30 such units at 7 over 100 give 3 lines, plus one per line break.
int ProcedureChoiceListView::estimatedLines(const QString& text, double available) const {
    // Greedy wrapping at spaces with the characters' summed widths, as the layout wraps a text
    // of simple letters; anything else counts its characters at an average width.
    int lines = 1;
    double line = 0;
    double word = 0; // the width since the last space
    int breaks = 0;
    bool simple = true;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\n') {
            ++breaks;
            ++lines;
            line = word = 0;
            continue;
        }
        const float advance = simple ? simpleAdvance(unit) : -1;
        if (advance < 0) {
            simple = false;
            continue;
        }
        if (unit == u' ') {
            line += advance;
            word = 0;
            continue;
        }
        if (line + advance > available && line > 0) {
            ++lines;
            line = word < line ? word : 0; // the word moves down whole, or breaks where it is
            if (line == 0)
                word = 0;
        }
        line += advance;
        word += advance;
    }
    if (simple)
        return lines;
    const double width = static_cast<double>(text.size() - breaks) * averageAdvance_;
    return breaks + std::max(1, ceilToInt(width / available));
}

// Sets exact to false only when the height is an estimate; a cached height, or a label that surely
// fits one line, is exact. The one-line test mirrors rowHeight, where a summed width must fit
// within 90 per cent and an exactly measured one within the whole width. An estimate of one line
// therefore matches what rowHeight would give.
int ProcedureChoiceListView::estimatedRowHeight(Row& row, int width, bool& exact) const {
    exact = true;
    if (row.laidOutWidth == width)
        return row.laidOutHeight;
    const double available = labelWidth(width);
    if (row.advance < 0) {
        row.advance = advanceOf(row.shown);
        row.advanceExact = false;
    }
    // What the layout would put on one line without laying it out (see `rowHeight`).
    if (row.advance >= 0 && row.advance <= (row.advanceExact ? available : available * 0.9) &&
        !row.shown.contains(QChar::LineFeed))
        return withFocusMarkRoom(ceilToInt(std::max(look_.minimumHeight, lineHeight_)));
    exact = false;
    const double lines = estimatedLines(row.shown, available);
    return withFocusMarkRoom(ceilToInt(std::max(look_.minimumHeight, lines * lineHeight_)));
}

// Placements are kept for a few widths, and a width not among them takes the next slot in turn,
// overwriting the oldest. Tops run down the rows with rowSpacing between them: heights 40 and 60
// put the second row at 40 + rowSpacing. Above allLaidOutRows rows, heights are estimates marked
// not exact.
ProcedureChoiceListView::Placement& ProcedureChoiceListView::placementFor(int width) const {
    for (auto& placement : placements_)
        if (placement.width == width)
            return placement;
    auto& placement = placements_[nextPlacement_];
    nextPlacement_ = (nextPlacement_ + 1) % placements_.size();
    placement.width = width;
    placement.tops.resize(rows_.size());
    placement.heights.resize(rows_.size());
    placement.exact.assign(rows_.size(), 1);
    const bool estimate = rows_.size() > allLaidOutRows;
    int y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0)
            y += rowSpacing;
        placement.tops[i] = y;
        if (estimate) {
            bool exact = true;
            placement.heights[i] = estimatedRowHeight(rows_[i], width, exact);
            placement.exact[i] = exact;
        } else {
            placement.heights[i] = rowHeight(rows_[i], width);
        }
        y += placement.heights[i];
    }
    placement.total = y;
    return placement;
}

// Replaces estimated heights in [first, last) with laid-out ones, each row only once. Returns how
// much the rows above `anchor` grew, which the caller scrolls by. Tops are re-derived from the
// first row whose height changed down to the end, and that row's own top stays.
int ProcedureChoiceListView::layOutRows(Placement& placement, std::size_t first, std::size_t last,
                                        std::size_t anchor) const {
    last = std::min(last, rows_.size());
    int grewAbove = 0;
    std::size_t changed = last;
    for (std::size_t i = first; i < last; ++i) {
        if (placement.exact[i])
            continue;
        placement.exact[i] = 1;
        const int height = rowHeight(rows_[i], placement.width);
        if (height == placement.heights[i])
            continue;
        if (i < anchor)
            grewAbove += height - placement.heights[i];
        placement.heights[i] = height;
        changed = std::min(changed, i);
    }
    if (changed < last) {
        for (std::size_t i = changed + 1; i < rows_.size(); ++i)
            placement.tops[i] = placement.tops[i - 1] + placement.heights[i - 1] + rowSpacing;
        placement.total = placement.tops.back() + placement.heights.back();
    }
    return grewAbove;
}

// Counts the rows at the current width whose height is still an estimate.
int ProcedureChoiceListView::estimatedRowCount() const {
    if (rows_.empty() || width() <= 0)
        return 0;
    const auto& exact = placementAt(width()).exact;
    return static_cast<int>(std::count(exact.begin(), exact.end(), 0));
}

// Lays out the rows from one view's height above the visible part to one view's height below it.
// Example: seeing 1000 to 1299 of the list (height 300), the rows starting between 700 and 1599
// are laid out.
void ProcedureChoiceListView::layOutNearView() {
    const QRect shown = visibleRegion().boundingRect();
    if (rows_.empty() || width() <= 0 || shown.isEmpty())
        return;
    Placement& placement = placementFor(width());
    const auto& tops = placement.tops;
    const auto rowBefore = [&](int y) {
        const auto after = std::upper_bound(tops.begin(), tops.end(), y);
        return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - tops.begin() - 1, 0));
    };
    const std::size_t first = rowBefore(shown.top() - shown.height());
    const std::size_t last = rowBefore(shown.bottom() + shown.height()) + 1;
    // The first choice that begins in view keeps its place on screen.
    const auto anchor = static_cast<std::size_t>(
        std::lower_bound(tops.begin(), tops.end(), shown.top()) - tops.begin());
    const int total = placement.total;
    const int grewAbove = layOutRows(placement, first, last, anchor);
    // An unchanged total means every estimate was right, so nothing moves.
    if (placement.total == total)
        return;
    QAbstractScrollArea* area = scrollArea();
    if (!area) {
        updateGeometry();
        return;
    }
    // Once the list has its new height, a view at the end stays at the end; elsewhere the
    // choices shown stay where they are on screen.
    if (!shiftScheduled_) {
        const QScrollBar* bar = area->verticalScrollBar();
        atEnd_ = bar->maximum() > 0 && bar->value() >= bar->maximum();
    }
    // Growth from several paints before the queued call adds up into one shift.
    pendingShift_ += grewAbove;
    updateGeometry();
    if (std::exchange(shiftScheduled_, true))
        return;
    // Queued so the shift happens after the paint, once the layouts above can give the list its
    // new height.
    QMetaObject::invokeMethod(
        this,
        [this] {
            shiftScheduled_ = false;
            const int by = std::exchange(pendingShift_, 0);
            if (by == 0 && !atEnd_)
                return;
            takeNewHeight();
            if (QAbstractScrollArea* area = scrollArea()) {
                QScrollBar* bar = area->verticalScrollBar();
                bar->setValue(atEnd_ ? bar->maximum() : bar->value() + by);
            }
        },
        Qt::QueuedConnection);
}

void ProcedureChoiceListView::takeNewHeight() {
    updateGeometry();
    // The layouts and scroll areas above take it now, so that scrolling can reach all of it.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Gives zero for no rows, and a width below 1 is taken as 1.
int ProcedureChoiceListView::heightForWidth(int width) const {
    return rows_.empty() ? 0 : placementAt(std::max(width, 1)).total;
}

QSize ProcedureChoiceListView::sizeHint() const {
    // Asked before the list has a width: a card's width, rather than a sliver at which every
    // label would wrap and be laid out.
    const int width = this->width() > 0 ? this->width() : 320;
    return {width, heightForWidth(width)};
}

// The narrowest useful width is the padding on both sides, one pixel of label and the mark's room.
// The minimum height is the full height at the current width, so layouts are asked not to give it
// less than all its rows.
QSize ProcedureChoiceListView::minimumSizeHint() const {
    return {withFocusMarkRoom(ceilToInt(2 * look_.horizontalPadding + 1)),
            width() > 0 ? heightForWidth(width()) : 0};
}

// Gives the full-width bounds, mark room included. A row out of range, such as -1, or a list with
// no width gives an empty rectangle.
QRect ProcedureChoiceListView::rowRect(int row) const {
    if (row < 0 || row >= count() || width() <= 0)
        return {};
    const auto& placement = placementAt(width());
    const auto i = static_cast<std::size_t>(row);
    return {0, placement.tops[i], width(), placement.heights[i]};
}

// Takes the last row whose top is at or above the point, then checks it against its bounds, so a
// point in the spacing between rows gives -1.
int ProcedureChoiceListView::rowAt(QPoint point) const {
    if (rows_.empty() || width() <= 0 || !rect().contains(point))
        return -1;
    const auto& tops = placementAt(width()).tops;
    const auto after = std::upper_bound(tops.begin(), tops.end(), point.y());
    if (after == tops.begin())
        return -1;
    const int row = static_cast<int>(after - tops.begin()) - 1;
    return rowRect(row).contains(point) ? row : -1;
}

void ProcedureChoiceListView::paintEvent(QPaintEvent* event) {
    if (rows_.empty())
        return;
    // Estimated rows near the view get their real heights before painting, so the placement read
    // next can differ from the one this paint was scheduled with.
    layOutNearView();
    const auto& placement = placementAt(width());
    const QRect region = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A choice keeps its look while disabled: the card's busy label says an action runs.
    const auto first = static_cast<std::size_t>(
        std::upper_bound(placement.tops.begin(), placement.tops.end(), region.top()) -
        placement.tops.begin());
    // Starts from the row before the first one that begins below the region's top, since that row
    // may reach into the region.
    for (std::size_t i = first > 0 ? first - 1 : 0;
         i < rows_.size() && placement.tops[i] <= region.bottom(); ++i) {
        // Each row keeps the mark's room around its shape.
        const QRectF bounds(0, placement.tops[i], width(), placement.heights[i]);
        const QRectF box = focusMarkContent(bounds);
        // Only the pressed row is drawn with the pressed look.
        const ButtonLook look = buttonLook(style_, static_cast<int>(i) == pressed_);
        painter.setOpacity(look.opacity);
        QPainterPath shape;
        shape.addRoundedRect(box, look.radius, look.radius);
        painter.fillPath(shape, toQColor(look.fill));
        if (look.borderWidth > 0) {
            QPen pen(toQColor(look.border), look.borderWidth, Qt::SolidLine, Qt::FlatCap,
                     Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.save();
            // Clipped to the shape's box so only the inner half of the stroke shows, and the
            // border does not widen the button.
            painter.setClipRect(box);
            painter.strokePath(shape, pen);
            painter.restore();
        }
        if (static_cast<int>(i) == current_ && showsFocusMark(*this)) {
            paintFocusRing(painter, bounds, look.radius, focusMarkColors(*this));
        }
        TextBlock label;
        label.setText(rows_[i].shown);
        label.setFont(font_);
        label.setMetrics({.lineHeight = lineHeight_});
        label.setColor(toQColor(look.foreground));
        const double available = labelWidth(width());
        // Laid out once to learn the text's width, then again at exactly that width so each line
        // centres within the block before the block is centred in the box.
        const QSizeF size = label.layout(available);
        // Centred: each line sits centred by laying out at its own width.
        label.layout(std::max(1.0, size.width()));
        label.paint(painter, QPointF(box.left() + (box.width() - size.width()) / 2,
                                     box.top() + (box.height() - size.height()) / 2));
    }
}

void ProcedureChoiceListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A disabled list records no press; a press in the spacing records -1 and moves nothing.
    pressed_ = enabled_ ? rowAt(event->position().toPoint()) : -1;
    if (pressed_ >= 0) {
        current_ = pressed_;
        update(rowRect(pressed_));
    }
}

void ProcedureChoiceListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = std::exchange(pressed_, -1);
    if (pressed < 0)
        return;
    update(rowRect(pressed));
    // Activation needs the release to land on the row pressed, so dragging off cancels it.
    if (rowAt(event->position().toPoint()) == pressed)
        activate(pressed);
}

void ProcedureChoiceListView::activate(int row) {
    // Ignored while the choices or the widget are disabled, for a row out of range, or when there
    // is no send.
    if (!enabled_ || !isEnabled() || row < 0 || row >= count() || !send_)
        return;
    // A copy: what it sends may replace the choices before the call returns.
    const ProcedureActionCall call = rows_[static_cast<std::size_t>(row)].call;
    const Send send = send_;
    send(call);
}

void ProcedureChoiceListView::setCurrentRow(int row) {
    if (rows_.empty())
        return;
    // Clamped, so Up on the first row and Down on the last stay put.
    row = std::clamp(row, 0, count() - 1);
    const QRect before = rowRect(current_);
    current_ = row;
    if (width() > 0) {
        // Scrolled to where it really lies: only the choices below it move.
        auto& placement = placementFor(width());
        const int total = placement.total;
        // Anchor 0 counts no row above as growth, since scrollIntoView below positions the list
        // itself.
        layOutRows(placement, static_cast<std::size_t>(row), static_cast<std::size_t>(row) + 1, 0);
        if (placement.total != total)
            takeNewHeight();
    }
    // Repaints both the old and the new row so the focus ring moves.
    update(before);
    update(rowRect(current_));
    scrollIntoView(current_);
    notifyFocus();
}

void ProcedureChoiceListView::keyPressEvent(QKeyEvent* event) {
    // Any modifier other than the keypad's passes the key on, so shortcuts reach the widgets
    // above.
    if (rows_.empty() || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentRow(current_ - 1);
        break;
    case Qt::Key_Down:
        setCurrentRow(current_ + 1);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(count() - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(current_);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool ProcedureChoiceListView::focusNextPrevChild(bool next) {
    // Tab walks the choices as it walks buttons, then leaves the list.
    if (hasFocus() && !rows_.empty()) {
        if (next && current_ < count() - 1) {
            setCurrentRow(current_ + 1);
            return true;
        }
        if (!next && current_ > 0) {
            setCurrentRow(current_ - 1);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void ProcedureChoiceListView::focusInEvent(QFocusEvent* event) {
    if (!rows_.empty()) {
        // Tab enters at either end and shows the choice; a click picks its own choice, and a
        // window coming back leaves the reader where they were.
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::TabFocusReason)
            current_ = 0;
        else if (reason == Qt::BacktabFocusReason)
            current_ = count() - 1;
        else if (current_ < 0)
            current_ = 0;
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            scrollIntoView(current_);
        update(rowRect(current_));
    }
    QWidget::focusInEvent(event);
    // Reported after the base handler, so the current choice is announced once focus has arrived.
    notifyFocus();
}

void ProcedureChoiceListView::focusOutEvent(QFocusEvent* event) {
    // Repaints the current row so its focus ring goes.
    update(rowRect(current_));
    QWidget::focusOutEvent(event);
}

// Finds the nearest enclosing scroll area whose viewport holds the list; a scroll-area ancestor
// that holds the list outside its viewport is passed over.
QAbstractScrollArea* ProcedureChoiceListView::scrollArea() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (area && area->viewport()->isAncestorOf(this))
            return area;
    }
    return nullptr;
}

// Scrolls the least amount that shows the row, or shows its top when the row is taller than the
// viewport. Example: with a viewport 300 high and a row at 250–449, it scrolls down min(250, 150)
// = 150; a row at 250–699 scrolls down 250, putting its top at 0.
void ProcedureChoiceListView::scrollIntoView(int row) {
    const QRect box = rowRect(row);
    QAbstractScrollArea* area = scrollArea();
    if (box.isEmpty() || !area)
        return;
    QWidget* viewport = area->viewport();
    const QRect shown = box.translated(mapTo(viewport, QPoint(0, 0)));
    QScrollBar* bar = area->verticalScrollBar();
    if (shown.top() < 0)
        bar->setValue(bar->value() + shown.top());
    else if (shown.bottom() >= viewport->height())
        bar->setValue(bar->value() +
                      std::min(shown.top(), shown.bottom() - viewport->height() + 1));
}

// Names the current choice as the focused child, only while the list has focus and accessibility
// is active.
void ProcedureChoiceListView::notifyFocus() {
    if (!hasFocus() || current_ < 0 || !QAccessible::isActive())
        return;
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(current_);
    QAccessible::updateAccessibility(&focused);
}

} // namespace velmora::detail
