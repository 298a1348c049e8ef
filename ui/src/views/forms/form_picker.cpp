#include "views/forms/form_picker.hpp"

#include "views/keyboard/focus_mark_outside.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace velmora::detail {

FormPicker::FormPicker(QWidget* parent) : QComboBox(parent) {
    // As wide as the form gives it, however long its choices are.
    setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
    // The platform's frame fills the picker's bounds: its mark lies in the gap the form leaves
    // around it, so it shows where the keyboard is in every style.
    followFocusMarkOutside(*this, 2);
}

QSize FormPicker::minimumSizeHint() const {
    return {0, QComboBox::minimumSizeHint().height()};
}

namespace {

/// What the picker's label shows: its choice (nothing while it has none), on its one line (an
/// entry's line breaks become spaces), cut with an ellipsis to the field the style draws it in
/// (one pixel in from each side).
QString elidedLabel(const QComboBox& picker, const QStyleOptionComboBox& option) {
    const QRect field = picker.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, &picker);
    QString text = picker.currentIndex() < 0 ? QString() : option.currentText;
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator),
                                  QChar(QChar::ParagraphSeparator)})
        text.replace(lineBreak, QLatin1Char(' '));
    return picker.fontMetrics().elidedText(text, Qt::ElideRight, field.width() - 2);
}

} // namespace

QString FormPicker::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return elidedLabel(*this, option);
}

void FormPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = elidedLabel(*this, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace velmora::detail
