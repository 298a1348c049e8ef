#include "views/panel/composer.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/panel/panel_buttons.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/widget_icon.hpp"
#include "views/transcript/message_text_view.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::detail {

namespace {

// A file name has at most a few hundred characters on any file system; a longer text from the
// host is cut so it cannot stall the strip's layout.
constexpr int chipNameCharacters = 300;
// A refusal's reason is one of the controller's short sentences; the bound only keeps a host's
// own error text from stalling the band.
constexpr int refusalCharacters = 300;
constexpr int chipGlyphSide = 14;

/// The strip of chips: it scrolls sideways only, so a mouse wheel turned either way moves it
/// sideways (a long name or many files stay within reach without a scroll bar).
class ChipStrip final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    /// Scrolls `control` (inside the strip) whole into view, whichever way the strip runs: the
    /// scroll bar's value counts from the leading edge, so right to left a larger value shows
    /// what lies further left.
    void showWhole(QWidget& control) {
        if (!widget() || !widget()->isAncestorOf(&control))
            return;
        const QRect shown(control.mapTo(viewport(), QPoint(0, 0)), control.size());
        const int width = viewport()->width();
        // How far the content must move left (to the right when negative).
        int shift = 0;
        if (shown.width() > width || shown.left() < 0)
            shift = shown.left();
        else if (shown.right() + 1 > width)
            shift = shown.right() + 1 - width;
        if (shift == 0)
            return;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + (layoutDirection() == Qt::RightToLeft ? -shift : shift));
    }

protected:
    // The strip watches its content (it installs itself as its filter): the control with the
    // keyboard stays whole in view as the chips are laid out anew (a restyle, a change of
    // direction).
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool result = QScrollArea::eventFilter(watched, event);
        // A change of direction lays the chips out again only once the content handles its
        // layout request, and the strip moves the content later still.
        const QEvent::Type type = event->type();
        if (watched == widget() &&
            (type == QEvent::Resize || type == QEvent::Move || type == QEvent::LayoutRequest ||
             type == QEvent::LayoutDirectionChange)) {
            QWidget* focused = QApplication::focusWidget();
            if (focused && widget()->isAncestorOf(focused))
                // Once the content and the strip have placed it.
                QMetaObject::invokeMethod(
                    this,
                    [this, target = QPointer<QWidget>(focused)] {
                        if (target && target->hasFocus())
                            showWhole(*target);
                    },
                    Qt::QueuedConnection);
        }
        return result;
    }

    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        if (delta.x() != 0 || delta.y() == 0 || bar->maximum() == 0) {
            QScrollArea::wheelEvent(event);
            return;
        }
        bar->setValue(bar->value() - delta.y() * bar->singleStep() / 40);
        event->accept();
    }
};

/// The composer's strip, made as a `ChipStrip`.
ChipStrip& strip(QScrollArea& area) {
    return static_cast<ChipStrip&>(area);
}

/// The chip's remove button: a filled disc with a cross, in a 44-point square that takes the taps.
class ChipRemoveButton final : public QAbstractButton {
public:
    ChipRemoveButton(const QColor& color, QWidget* parent)
        : QAbstractButton(parent), color_(color) {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        followFocusMark(*this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Dimmed as the send button is while it does nothing.
        painter.setOpacity(!isEnabled() ? 0.62 : isDown() ? 0.82 : 1.0);
        paintContentSymbol(painter, ContentSymbol::xmarkCircleFill, QRectF(rect()), chipGlyphSide,
                           color_);
        paintFocusMark(painter, *this, QRectF(rect()), 6);
    }

private:
    QColor color_;
};

/// One pending file: a paperclip, the whole name on one line and a remove button. The paperclip
/// is painted by the chip, so a screen reader meets the file's name and its remove button only.
class AttachmentChip final : public QWidget {
public:
    AttachmentChip(const AttachmentChipModel& chip, const ComposerModel& model, QWidget* parent)
        : QWidget(parent), attachmentId(chip.attachmentId), fill_(toQColor(model.background)),
          clip_(VelmoraWidgetIconKind::paperclip, chipGlyphSide, toQColor(model.text)) {
        setObjectName(toQString(chip.identifier));
        // The name inside it reads the file name, once.
        auto* row = makeQtChild<QHBoxLayout>(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(4);
        const QFont font = toQFont(model.chipFont);
        clipRoom_ = makeQtChild<DecorationRoom>(chipGlyphSide + 2);
        row->addItem(clipRoom_);
        auto* name = makeQtChild<QLabel>(boundedLabel(chip.fileName, chipNameCharacters), this);
        name->setFont(font);
        name->setTextFormat(Qt::PlainText);
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, toQColor(model.text));
        name->setPalette(palette);
        row->addWidget(name);
        remove = makeQtChild<ChipRemoveButton>(toQColor(model.text), this);
        remove->setAccessibleName(accessibleText(toQString(chip.removeLabel)));
        row->addWidget(remove);
    }
    std::string attachmentId;
    ChipRemoveButton* remove = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const double radius = height() / 2.0;
        capsule.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(capsule, fill_);
        clip_.paint(painter, QRectF(clipRoom_->square()));
    }

private:
    QColor fill_;
    VelmoraWidgetIconView clip_;
    DecorationRoom* clipRoom_ = nullptr;
};

} // namespace

ComposerView::ComposerView(QWidget* parent) : QWidget(parent) {
    setObjectName("velmora.widget.composer");
    // As tall as its rows take at its width (a refusal wraps onto more lines where the band is
    // narrow), never held to the height of its hint: the screen above takes what is left.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A remove button that takes the keyboard, whichever way it came (Backtab from the input
    // does not pass through the strip), is scrolled whole into the strip's view, its mark's
    // room with it.
    keyboardMoves_ =
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (chips_ && now && chips_->isAncestorOf(now))
                strip(*strip_).showWhole(*now);
        });
}

ComposerView::~ComposerView() {
    // QWidget's own destructor may still move the focus out of the input (closing a window
    // this composer heads): by then nothing of this object may be reached.
    QObject::disconnect(keyboardMoves_);
    if (input_) {
        input_->onFocusChanged = {};
        input_->onTextChanged = {};
    }
}

void ComposerView::apply(const ComposerModel& model, const std::string& draft,
                         const QFont& inputFont) {
    // A redraw that changes nothing here repaints nothing; the draft still reaches the input,
    // which ignores the text it already shows.
    if (built_ && model == model_ && inputFont == inputFont_) {
        input_->setBoundText(draft);
        return;
    }
    const bool chipsChanged =
        !built_ || model.chips != model_.chips || model.background != model_.background;
    const bool lookChanged = !built_ || model.accent != model_.accent ||
                             model.text != model_.text || model.chipFont != model_.chipFont;
    model_ = model;
    inputFont_ = inputFont;
    VelmoraMessageTextView::Options options{model.placeholder, model.text, model.mutedText,
                                            inputFont, model.editable};
    if (!built_) {
        built_ = true;
        auto* column = makeQtChild<QVBoxLayout>(this);
        column->setSpacing(6);
        refusal_ = makeQtChild<QLabel>(this);
        refusal_->setObjectName("velmora.widget.attachment-refusal");
        refusal_->setTextFormat(Qt::PlainText);
        refusal_->setWordWrap(true);
        refusal_->hide();
        column->addWidget(refusal_);
        strip_ = makeQtChild<ChipStrip>(this);
        // The strip shows no mark of its own: the keyboard goes to the chips' remove buttons,
        // and a remove button reached by Tab is scrolled into the strip's view.
        strip_->setFocusPolicy(Qt::NoFocus);
        strip_->setFrameShape(QFrame::NoFrame);
        strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip_->setWidgetResizable(true);
        strip_->viewport()->setAutoFillBackground(false);
        column->addWidget(strip_);
        inputBlock_ = makeQtChild<QWidget>(this);
        auto* block = makeQtChild<QVBoxLayout>(inputBlock_);
        // The send button's mark keeps its room in the block's margins, which reach out into the
        // band's: the button's fill lines up with the band's padding.
        block->setContentsMargins(kFocusMarkRoom, 0, kFocusMarkRoom, kFocusMarkRoom);
        input_ = makeQtChild<VelmoraMessageTextView>(options, inputBlock_);
        input_->onTextChanged = [this](const std::string& text) {
            if (onDraftChanged)
                onDraftChanged(text);
        };
        input_->onFocusChanged = [this](bool focused) {
            if (onFocusChanged)
                onFocusChanged(focused);
        };
        auto* inputRow = makeQtChild<QHBoxLayout>();
        inputRow->addWidget(input_);
        block->addLayout(inputRow);
        auto* buttons = makeQtChild<QHBoxLayout>();
        attach_ = makeQtChild<PanelIconButton>(PanelIconButton::Look{}, inputBlock_);
        attach_->setObjectName("velmora.widget.attachment");
        // A click on the band's buttons leaves the keyboard where it is (in the input, usually);
        // Tab still reaches them.
        attach_->setFocusPolicy(Qt::TabFocus);
        QObject::connect(attach_, &QAbstractButton::clicked, this, [this] {
            if (onAddAttachment)
                onAddAttachment();
        });
        send_ = makeQtChild<PanelIconButton>(PanelIconButton::Look{}, inputBlock_);
        send_->setObjectName("velmora.widget.send");
        send_->setFocusPolicy(Qt::TabFocus);
        QObject::connect(send_, &QAbstractButton::clicked, this, [this] {
            if (onSend)
                onSend();
        });
        buttons->addWidget(attach_);
        buttons->addStretch(1);
        addFocusMarkItem(*buttons, *send_);
        block->addLayout(buttons);
        addFocusMarkItem(*column, *inputBlock_, 0,
                         QMargins(kFocusMarkRoom, 0, kFocusMarkRoom, kFocusMarkRoom));
    } else {
        input_->applyOptions(options);
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int h = static_cast<int>(std::round(model.horizontalPadding));
    const int v = static_cast<int>(std::round(model.verticalPadding));
    // The hairline is painted over the band's top; it takes no room of its own.
    column->setContentsMargins(h, v, h, v);
    static_cast<QVBoxLayout*>(inputBlock_->layout())
        ->setSpacing(static_cast<int>(std::round(model.spacing)));
    const int inset = static_cast<int>(std::round(model.inputPadding));
    static_cast<QHBoxLayout*>(inputBlock_->layout()->itemAt(0)->layout())
        ->setContentsMargins(inset, 0, inset, 0);
    input_->setAccessibleName(accessibleText(toQString(model.placeholder)));
    input_->setBoundText(draft);
    applyRefusal();
    attach_->setLook({VelmoraWidgetIconKind::paperclip, 21, model.mutedText, VelmoraColor::clear(),
                      0, 1, model.touchTarget});
    attach_->setAccessibleName(accessibleText(toQString(model.attachLabel)));
    send_->setLook({VelmoraWidgetIconKind::send, 21, model.onAccent, model.accent,
                    model.controlRadius, model.sendOpacity, model.touchTarget});
    // Sending empties the draft and so disables the button: a keyboard that pressed it goes back
    // to the input rather than on to whatever follows in the window.
    if (!model.canSend && send_->hasFocus())
        input_->setFocus(Qt::OtherFocusReason);
    send_->setEnabled(model.canSend);
    send_->setAccessibleName(accessibleText(toQString(model.sendLabel)));
    if (chipsChanged || lookChanged)
        rebuildChips();
    lockChips();
    update();
}

void ComposerView::lockChips() {
    if (!chips_)
        return;
    // While the composer is locked, removing a file does nothing: its button says so, and a
    // keyboard on it goes to the input rather than on to whatever follows in the window.
    for (auto* chip : chips_->findChildren<AttachmentChip*>(Qt::FindDirectChildrenOnly)) {
        if (!model_.editable && chip->remove->hasFocus())
            input_->setFocus(Qt::OtherFocusReason);
        chip->remove->setEnabled(model_.editable);
    }
}

void ComposerView::applyRefusal() {
    const QString text = boundedLabel(model_.refusal, refusalCharacters);
    refusal_->setText(text);
    refusal_->setAccessibleName(text);
    refusal_->setFont(toQFont(model_.refusalFont));
    QPalette palette = refusal_->palette();
    palette.setColor(QPalette::WindowText, toQColor(model_.refusalColor));
    refusal_->setPalette(palette);
    refusal_->setVisible(!model_.refusal.empty());
}

void ComposerView::rebuildChips() {
    // From the panel's posted redraw: a chip whose remove button was tapped is gone by then.
    // A remove button that held the keyboard hands it to the same file's new button, else to the
    // chip now in its place, else to the input.
    std::optional<std::pair<std::string, std::size_t>> focused;
    if (chips_) {
        const auto chips = chips_->findChildren<AttachmentChip*>(Qt::FindDirectChildrenOnly);
        for (std::size_t index = 0; index < static_cast<std::size_t>(chips.size()); ++index)
            if (chips[index]->remove->hasFocus())
                focused.emplace(chips[index]->attachmentId, index);
    }
    if (focused)
        input_->setFocus(Qt::OtherFocusReason);
    destroyQtChild(chips_);
    chips_ = nullptr;
    strip_->setVisible(!model_.chips.empty());
    if (model_.chips.empty())
        return;
    chips_ = makeQtChild<QWidget>();
    auto* row = makeQtChild<QHBoxLayout>(chips_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    std::vector<AttachmentChip*> made;
    std::vector<QWidget*> removes;
    for (const auto& chip : model_.chips) {
        auto* view = makeQtChild<AttachmentChip>(chip, model_, chips_);
        QObject::connect(view->remove, &QAbstractButton::clicked, this,
                         [this, id = chip.attachmentId] {
                             if (onRemoveAttachment)
                                 onRemoveAttachment(id);
                         });
        row->addWidget(view);
        made.push_back(view);
        removes.push_back(view->remove);
    }
    row->addStretch(1);
    strip_->setWidget(chips_);
    // The strip has no surface of its own (the scroll area gives its content one): the chips sit
    // on the band.
    chips_->setAutoFillBackground(false);
    strip_->setFixedHeight(chips_->sizeHint().height());
    orderChips(removes);
    if (focused) {
        const auto same = std::find_if(made.begin(), made.end(), [&](const AttachmentChip* chip) {
            return chip->attachmentId == focused->first;
        });
        AttachmentChip* next =
            same != made.end() ? *same : made[std::min(focused->second, made.size() - 1)];
        next->remove->setFocus(Qt::OtherFocusReason);
        strip(*strip_).showWhole(*next);
    }
}

void ComposerView::orderChips(const std::vector<QWidget*>& removes) {
    // The chips are drawn above the input but made after it: Tab reaches their remove buttons
    // first, right after what comes before the band in the window.
    QWidget* before = input_->previousInFocusChain();
    while (before != input_ && (before->focusPolicy() == Qt::NoFocus || isAncestorOf(before)))
        before = before->previousInFocusChain();
    std::vector<QWidget*> order;
    if (before != input_) {
        order.push_back(before);
        order.insert(order.end(), removes.begin(), removes.end());
    } else {
        // Nothing before the band takes the keyboard: the band's own controls follow the chips.
        order = removes;
        order.insert(order.end(), {input_, attach_, send_});
    }
    KeptFocus::order(order);
}

void ComposerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(model_.background));
    painter.fillRect(QRectF(0, 0, width(), model_.hairlineHeight), toQColor(model_.border));
}

} // namespace velmora::detail
