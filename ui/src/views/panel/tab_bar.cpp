#include "views/panel/tab_bar.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/shared/fitted_font.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/widget_icon.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::detail {

namespace {
constexpr double tabIconSize = 22;
constexpr double gap = 2;
/// Room beside the label on each side.
constexpr int labelInset = 2;
} // namespace

TabButton::TabButton(const TabModel& tab, const VelmoraFontSpec& font, QWidget* parent)
    : QAbstractButton(parent), tab_(tab), font_(toQFont(font)) {
    setObjectName(toQString(tab.identifier));
    setAccessibleName(accessibleText(toQString(tab.label)));
    setText(displayText(toQString(tab.label), TextForm::line));
    setCheckable(true);
    setChecked(tab.selected);
    // Only a new model moves the checked state: whatever else flips it (an assistive tool's
    // toggle, a programmatic toggle) is put back at once, so a screen reader never announces a
    // tab the controller did not select.
    QObject::connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked == tab_.selected)
            return;
        setChecked(tab_.selected);
        if (checked)
            Q_EMIT selectionRequested();
    });
    setCursor(Qt::PointingHandCursor);
    followFocusMark(*this);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The label's lines keep clear of the mark's room at the sides (the tab paints them itself).
    const int side = withFocusMarkRoom(2 * labelInset) / 2;
    setContentsMargins(side, 0, side, 0);
}

void TabButton::setTab(const TabModel& tab) {
    if (tab == tab_)
        return;
    tab_ = tab;
    setObjectName(toQString(tab.identifier));
    setAccessibleName(accessibleText(toQString(tab.label)));
    setText(displayText(toQString(tab.label), TextForm::line));
    setChecked(tab.selected);
    update();
}

QSize TabButton::sizeHint() const {
    const QFontMetricsF metrics(font_);
    // The icon and the label keep clear of the mark's room, whatever the text scale.
    const double content = tabIconSize + gap + metrics.height();
    return {withFocusMarkRoom(static_cast<int>(
                std::ceil(std::max(tabIconSize, metrics.horizontalAdvance(text()))))),
            static_cast<int>(std::ceil(std::max(44.0, withFocusMarkRoom(0) + content)))};
}

QSize TabButton::minimumSizeHint() const {
    // Any share of the bar will do: a label too long for it takes smaller type, and breaks
    // inside a word only past the smallest.
    return {withFocusMarkRoom(static_cast<int>(std::ceil(tabIconSize))), 44};
}

namespace {

/// The room a tab `width` wide leaves its label's lines.
double lineWidthOf(int width) {
    return std::max(1, width - withFocusMarkRoom(2 * labelInset));
}

} // namespace

void TabButton::setGroup(const QStringList& labels, int narrowest) {
    if (labels == group_ && narrowest == groupWidth_)
        return;
    group_ = labels;
    groupWidth_ = narrowest;
    update();
}

QFont TabButton::labelFont(int width) const {
    const int room = groupWidth_ > 0 ? std::min(width, groupWidth_) : width;
    return group_.isEmpty() ? fittedFont(text(), font_, lineWidthOf(room))
                            : fittedFont(group_, font_, lineWidthOf(room));
}

TabButton::Label TabButton::layOut(int width) const {
    const double lineWidth = lineWidthOf(width);
    Label label{.font = labelFont(width)};
    QTextLayout layout(text(), label.font);
    QTextOption option(Qt::AlignHCenter);
    // Between words only: a word too wide even in the smallest type ends in an ellipsis, as a
    // tab bar's label does, rather than breaking inside.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(label.font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        QString shown = text().mid(line.textStart(), line.textLength()).trimmed();
        double shownWidth = line.naturalTextWidth();
        if (shownWidth > lineWidth) {
            shown = metrics.elidedText(shown, Qt::ElideRight, lineWidth);
            shownWidth = metrics.horizontalAdvance(shown);
        }
        label.lines.push_back({shown, shownWidth});
    }
    layout.endLayout();
    return label;
}

bool TabButton::shownInPart(int width) const {
    const auto lines = layOut(width).lines;
    return std::any_of(lines.begin(), lines.end(),
                       [](const Line& line) { return line.text.endsWith(QChar(0x2026)); });
}

bool TabButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        if (shownInPart(width()))
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractButton::event(event);
}

double TabButton::labelHeight(const Label& label) const {
    const QFontMetricsF metrics(label.font);
    return static_cast<double>(std::max<std::size_t>(label.lines.size(), 1)) * metrics.height();
}

int TabButton::heightForWidth(int width) const {
    const double label = labelHeight(layOut(width));
    return static_cast<int>(
        std::ceil(std::max(44.0, withFocusMarkRoom(0) + tabIconSize + gap + label)));
}

QStringList TabButton::lines(int width) const {
    QStringList shown;
    for (const auto& line : layOut(width).lines)
        shown.push_back(line.text);
    return shown;
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = toQColor(tab_.color);
    const Label label = layOut(width());
    const double lineHeight = QFontMetricsF(label.font).height();
    const double total = tabIconSize + gap + labelHeight(label);
    const double top = (height() - total) / 2;
    painter.save();
    painter.translate((width() - tabIconSize) / 2, top);
    painter.setPen(QPen(color, iconStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(iconPath(tab_.icon, QRectF(0, 0, tabIconSize, tabIconSize)));
    painter.restore();
    painter.setFont(label.font);
    painter.setPen(color);
    // Each line centred under the icon, clear of the mark's room.
    const QRectF content = focusMarkContent(QRectF(rect()));
    double y = top + tabIconSize + gap;
    for (const auto& line : label.lines) {
        painter.drawText(QRectF(content.left(), y, content.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop, line.text);
        y += lineHeight;
    }
    paintFocusMark(painter, *this, QRectF(rect()), 6);
}

TabBarView::TabBarView(QWidget* parent) : QWidget(parent) {
    setObjectName("velmora.widget.tabbar");
    auto* layout = makeQtChild<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(60);
    // As tall as its tabs' labels take at its width, never taller.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TabBarView::apply(const TabBarModel& model, double textScale, bool reduceMotion) {
    if (built_ && model == model_ && reduceMotion == reduceMotion_)
        return;
    const bool fresh = !built_ || reduceMotion != reduceMotion_ || !sameTabs(model);
    model_ = model;
    reduceMotion_ = reduceMotion;
    built_ = true;
    if (fresh) {
        rebuild(textScale);
    } else {
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            buttons_[i]->setTab(model_.tabs[i]);
        // A label may have changed: the group's type with it.
        fitHeight();
    }
    update();
}

bool TabBarView::sameTabs(const TabBarModel& model) const {
    if (model.showsWorking != model_.showsWorking || model.labelFont != model_.labelFont ||
        (model.showsWorking && model.workingText != model_.workingText) ||
        model.tabs.size() != model_.tabs.size())
        return false;
    for (std::size_t i = 0; i < model.tabs.size(); ++i)
        if (model.tabs[i].mode != model_.tabs[i].mode)
            return false;
    return true;
}

void TabBarView::rebuild(double textScale) {
    // The tabs offered changed: the focus goes back to the tab of the same screen.
    std::optional<VelmoraWidgetViewMode> focused;
    for (auto* button : buttons_)
        if (button->hasFocus())
            focused = button->tab().mode;
    buttons_.clear();
    destroyQtChild(content_);
    content_ = makeQtChild<QWidget>(this);
    auto* row = makeQtChild<QHBoxLayout>(content_);
    const int line = static_cast<int>(std::ceil(model_.hairlineHeight));
    row->setContentsMargins(8, 6 + line, 8, 6);
    row->setSpacing(4);
    if (model_.showsWorking) {
        auto progress = progressLabelModel(model_.workingText, reduceMotion_, textScale);
        progress.objectName = "velmora.widget.tabbar.loading";
        auto* working = makeQtChild<VelmoraProgressLabel>(progress, content_);
        working->setMinimumHeight(44);
        row->addWidget(working, 1, Qt::AlignCenter);
    }
    for (const auto& tab : model_.tabs) {
        auto* button = makeQtChild<TabButton>(tab, model_.labelFont, content_);
        const auto select = [this, mode = tab.mode] {
            if (onSelect)
                onSelect(mode);
        };
        QObject::connect(button, &QAbstractButton::clicked, this, select);
        QObject::connect(button, &TabButton::selectionRequested, this, select);
        // The bar's height is the tabs' less their mark's room, which lies in the bar's margins
        // above and below (the tabs stand too close to each other for it across).
        addFocusMarkItem(*row, *button, 1, QMargins(0, kFocusMarkRoom, 0, kFocusMarkRoom));
        button->installEventFilter(this);
        buttons_.push_back(button);
    }
    layout()->addWidget(content_);
    content_->show();
    for (auto* button : buttons_)
        if (focused && button->tab().mode == *focused)
            button->setFocus();
    fitHeight();
}

bool TabBarView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void TabBarView::fitHeight() {
    // The labels share one type, fitted to the narrowest tab (the row's pixels do not always
    // divide evenly).
    QStringList labels;
    int narrowest = 0;
    for (const auto* button : buttons_) {
        labels.push_back(button->text());
        narrowest = narrowest > 0 ? std::min(narrowest, button->width()) : button->width();
    }
    for (auto* button : buttons_)
        button->setGroup(labels, narrowest);
    // The tabs' mark's room lies in the margins above and below them.
    int tallest = 0;
    for (const auto* button : buttons_)
        tallest = std::max(tallest, button->heightForWidth(button->width()) - 2 * kFocusMarkRoom);
    const QMargins margins = content_ ? content_->layout()->contentsMargins() : QMargins();
    const int height = std::max(60, tallest + margins.top() + margins.bottom());
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

void TabBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), model_.hairlineHeight), toQColor(model_.hairlineColor));
}

} // namespace velmora::detail
