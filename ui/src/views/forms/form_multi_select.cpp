#include "views/forms/form_multi_select.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/forms/conversation_form_model.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/control_label.hpp"
#include "views/shared/silent_placeholder.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {
// The check box at the leading edge, then 8 points before the text; around both, the room the
// focus mark keeps.
constexpr int symbolSide = 20;
constexpr int symbolColumn = symbolSide + 8;
constexpr int textInset = symbolColumn + 2 * kFocusMarkRoom;
} // namespace

FormOptionRow::FormOptionRow(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    // An option from the service, as written with its line breaks and bounded as a title is;
    // the whole text announced.
    setText(boundedText(text, text_bounds::titleCharacters));
    setAccessibleName(accessibleText(text));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    followFocusMark(*this);
    // At least 44 high, taller where the option takes more lines.
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
    label_.setText(this->text());
    matchControl(label_, *this);
}

void FormOptionRow::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (followControl(label_, *this, *event))
        updateGeometry();
}

const TextBlock& FormOptionRow::label() const {
    label_.layout(std::max(1, width() - textInset));
    return label_;
}

int FormOptionRow::heightForWidth(int width) const {
    const double text = label_.measure(std::max(1, width - textInset)).height();
    return std::max(44, withFocusMarkRoom(static_cast<int>(std::ceil(text))));
}

QSize FormOptionRow::sizeHint() const {
    const int width = textInset + static_cast<int>(std::ceil(label_.naturalWidth(10000)));
    return {width, heightForWidth(width)};
}

QSize FormOptionRow::minimumSizeHint() const {
    return {textInset + 1, 44};
}

void FormOptionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = palette().color(QPalette::WindowText);
    if (isDown())
        painter.setOpacity(0.6);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF content = focusMarkContent(QRectF(rect()));
    const QRectF symbolRect(rightToLeft ? content.right() - symbolSide : content.left(),
                            content.top(), symbolSide, content.height());
    paintContentSymbol(painter, isChecked() ? ContentSymbol::checkedSquare : ContentSymbol::square,
                       symbolRect, symbolSide, color);
    label_.setColor(color);
    const double available = std::max(1, width() - textInset);
    const QSizeF size = label_.layout(available);
    // Centred on the row's height, its lines starting from the row's leading side, inside the
    // focus mark's room.
    const double x = rightToLeft ? content.left() : content.left() + symbolColumn;
    label_.paint(painter, QPointF(x, (height() - size.height()) / 2));
    paintFocusMark(painter, *this, QRectF(rect()), 6);
}

VelmoraFormMultiSelectView::VelmoraFormMultiSelectView(std::vector<std::string> options,
                                                       const std::string& fieldName,
                                                       const std::string& locale,
                                                       std::set<std::string> selection,
                                                       QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The options' boxes line up with the search field and the texts around the list: their
    // mark's room lies in the list's margins across, which reach out into the form's.
    auto* stack = makeQtChild<QVBoxLayout>(this);
    stack->setContentsMargins(kFocusMarkRoom, 0, kFocusMarkRoom, 0);
    stack->setSpacing(4);
    if (options_.size() >= optionSearchThreshold) {
        search_ = makeQtChild<QLineEdit>(this);
        const QString title = toQString(optionSearchTitle(locale, fieldName));
        // Its name is the same text: read once.
        setSilentPlaceholder(*search_, displayText(title, TextForm::line));
        search_->setAccessibleName(accessibleText(title));
        search_->setMinimumHeight(44);
        keepLeading(*search_);
        connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
        stack->addWidget(search_);
    }
    for (const auto& option : options_) {
        // Options are told apart by their text: a repeated text is the same choice.
        if (std::find(rowOptions_.begin(), rowOptions_.end(), option) != rowOptions_.end())
            continue;
        auto* row = makeQtChild<FormOptionRow>(toQString(option), this);
        connect(row, &QAbstractButton::clicked, this, [this, option] {
            if (!selection_.erase(option))
                selection_.insert(option);
            applySelection();
            if (onSelectionChanged)
                onSelectionChanged(selection_);
        });
        addFocusMarkItem(*stack, *row, 0, kMarkRoomAcross);
        rowOptions_.push_back(option);
        rows_.push_back(row);
    }
    applySelection();
}

void VelmoraFormMultiSelectView::setSelection(std::set<std::string> selection) {
    if (selection == selection_)
        return;
    selection_ = std::move(selection);
    applySelection();
}

void VelmoraFormMultiSelectView::applySelection() {
    for (std::size_t index = 0; index < rows_.size(); ++index)
        rows_[index]->setChecked(selection_.contains(rowOptions_[index]));
}

void VelmoraFormMultiSelectView::applyFilter() {
    const auto shown = filteredOptions(rowOptions_, search_ ? search_->text().toStdString() : "");
    for (std::size_t index = 0; index < rows_.size(); ++index)
        rows_[index]->setVisible(std::find(shown.begin(), shown.end(), rowOptions_[index]) !=
                                 shown.end());
    updateGeometry();
}

int VelmoraFormMultiSelectView::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

} // namespace velmora::detail
