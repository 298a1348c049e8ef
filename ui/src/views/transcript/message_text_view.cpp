#include "views/transcript/message_text_view.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/transcript/message_text_view_model.hpp"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {
using Sizing = MessageTextViewSizing;

// Wrapping at words measures a line's first word to its end before it breaks it, so a run
// without a break opportunity costs its whole length for each of its lines: a pasted blob of
// 100,000 characters takes seconds to lay out, and again at every keystroke in it. A text with
// a run longer than this breaks its lines anywhere instead, which costs each line only itself.
// No ordinary word or link is that long, so ordinary texts keep wrapping at words.
constexpr qsizetype kLongRun = 1000;

bool hasLongRun(const QString& text) {
    if (text.size() <= kLongRun)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype previous = 0;
    for (qsizetype next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
        if (next - previous > kLongRun)
            return true;
        previous = next;
    }
    return false;
}
} // namespace

VelmoraMessageTextView::VelmoraMessageTextView(const Options& options, QWidget* parent)
    : QTextEdit(parent), placeholder_(displayText(toQString(options.placeholder), TextForm::line)) {
    setObjectName(toQString(messageTextViewIdentifier));
    setAccessibleName(accessibleText(toQString(options.placeholder)));
    setAcceptRichText(false);
    // Tab walks on to the send button and the rest of the panel; a support message has no use
    // for a tab character, and a keyboard user would otherwise be held in the input.
    setTabChangesFocus(true);
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    const int inset = static_cast<int>(Sizing::verticalInset);
    setViewportMargins(0, inset, 0, inset);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLineWrapMode(QTextEdit::WidgetWidth);

    // Decided before the document lays the change out.
    QObject::connect(document(), &QTextDocument::contentsChange, this, [this] {
        const QTextOption::WrapMode mode = hasLongRun(toPlainText())
                                               ? QTextOption::WrapAnywhere
                                               : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (wordWrapMode() != mode)
            setWordWrapMode(mode);
    });
    QObject::connect(this, &QTextEdit::textChanged, this, [this] {
        fittingWidth_ = -1;
        refreshPlaceholder();
        updateScrollState();
        if (onTextChanged)
            onTextChanged(boundText());
    });
    applyOptions(options);
    alignNaturally();
    refreshPlaceholder();
    updateScrollState();
}

void VelmoraMessageTextView::applyOptions(const Options& options) {
    setReadOnly(!options.editable);
    // Read-only text stays selectable.
    setTextInteractionFlags(options.editable
                                ? Qt::TextEditorInteraction
                                : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(options.font);
    document()->setDefaultFont(options.font);
    fittingWidth_ = -1;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, toQColor(options.textColor));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    placeholderFont_ = options.font;
    placeholderColor_ = toQColor(options.placeholderColor);
    refreshPlaceholder();
    updateScrollState();
}

void VelmoraMessageTextView::setBoundText(const std::string& text) {
    if (boundText() == text)
        return;
    setPlainText(toQString(text));
}

std::string VelmoraMessageTextView::boundText() const {
    return toPlainText().toStdString();
}

void VelmoraMessageTextView::setFocused(bool focused) {
    if (focused && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    else if (!focused && hasFocus())
        clearFocus();
}

bool VelmoraMessageTextView::placeholderShown() const {
    return placeholderShown_;
}

void VelmoraMessageTextView::refreshPlaceholder() {
    placeholderShown_ = placeholderVisible(boundText());
    placePlaceholder();
}

void VelmoraMessageTextView::placePlaceholder() {
    // At the leading edge, where the caret of an empty input stands: its whole text, or where
    // the input is narrower, as much as fits ending in an ellipsis, as a one-line label shows.
    const QFontMetrics metrics(placeholderFont_);
    const QSize hint(metrics.horizontalAdvance(placeholder_), metrics.height());
    const bool cut = width() > 0 && hint.width() > width();
    shownPlaceholder_ =
        cut ? metrics.elidedText(placeholder_, Qt::ElideRight, width()) : placeholder_;
    const QSize size(cut ? width() : hint.width(), hint.height());
    const QRect at(QPoint(0, static_cast<int>(Sizing::verticalInset)), size);
    placeholderRect_ = QStyle::visualRect(layoutDirection(), rect(), at);
    viewport()->update();
}

void VelmoraMessageTextView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    if (!placeholderShown_ || placeholder_.isEmpty())
        return;
    QPainter painter(viewport());
    const QRect at = placeholderRect_.translated(-viewport()->geometry().topLeft());
    painter.setClipRect(at);
    painter.setFont(placeholderFont_);
    painter.setPen(placeholderColor_);
    // Its ellipsis at the end its text is read to, whichever way the panel or the application
    // is laid out (the painter takes the application's direction, not the input's).
    painter.setLayoutDirection(shownPlaceholder_.isRightToLeft() ? Qt::RightToLeft
                                                                 : Qt::LeftToRight);
    painter.drawText(at,
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(),
                                                              Qt::AlignLeft | Qt::AlignVCenter)),
                     shownPlaceholder_);
}

void VelmoraMessageTextView::alignNaturally() {
    // A paragraph without an alignment of its own starts from the edge its text is written
    // from; in a right-to-left layout every paragraph starts from the right.
    QTextOption option = document()->defaultTextOption();
    const Qt::Alignment alignment = alignsRight(false, layoutDirection())
                                        ? Qt::AlignRight | Qt::AlignAbsolute
                                        : Qt::Alignment(Qt::AlignLeft);
    if (option.alignment() == alignment)
        return;
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

double VelmoraMessageTextView::fittingHeight() const {
    const double width = Sizing::measuringWidth(measuredWidth_ > 0 ? measuredWidth_ : 0);
    if (width == fittingWidth_)
        return fitting_;
    double textHeight = 0;
    if (document()->textWidth() == width) {
        // The shown document is laid out at that width already (and only again where edited).
        textHeight = document()->size().height();
    } else {
        // Measured on a copy so the shown document keeps its own layout width.
        std::unique_ptr<QTextDocument> probe(document()->clone());
        probe->setDocumentMargin(0);
        probe->setTextWidth(width);
        textHeight = probe->size().height();
    }
    fittingWidth_ = width;
    fitting_ = std::ceil(textHeight) + 2 * Sizing::verticalInset;
    return fitting_;
}

void VelmoraMessageTextView::updateScrollState() {
    const double fitting = fittingHeight();
    scrollEnabled_ = Sizing::scrollEnabled(fitting);
    setVerticalScrollBarPolicy(scrollEnabled_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = static_cast<int>(std::ceil(Sizing::height(fitting)));
    if (this->height() != height)
        setFixedHeight(height);
    updateGeometry();
}

QSize VelmoraMessageTextView::sizeHint() const {
    return {static_cast<int>(Sizing::fallbackWidth),
            static_cast<int>(std::ceil(Sizing::height(fittingHeight())))};
}

QSize VelmoraMessageTextView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void VelmoraMessageTextView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() != QEvent::LayoutDirectionChange)
        return;
    alignNaturally();
    placePlaceholder();
}

void VelmoraMessageTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    placePlaceholder();
    if (Sizing::needsRemeasure(viewport()->width(), measuredWidth_)) {
        measuredWidth_ = viewport()->width();
        updateScrollState();
    }
}

void VelmoraMessageTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (onFocusChanged)
        onFocusChanged(true);
}

void VelmoraMessageTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    if (onFocusChanged)
        onFocusChanged(false);
}

} // namespace velmora::detail
