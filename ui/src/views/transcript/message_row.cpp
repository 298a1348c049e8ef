/*
 * Draws one transcript message as a rounded bubble, placed by hand at the leading or trailing
 * edge. The bubble holds an author tag, body text, optional attached content (a conversation form,
 * a commerce result or a chat-only note) and one view per attachment. redraw rebuilds the row
 * model from the message, appearance, copy and the context built by context(). It then recreates
 * most child widgets, but keeps the bubble, a live form, and the attachment views when their count
 * is unchanged. bubbleSize measures everything, and heightForWidth, layoutChildren and paintEvent
 * all derive from it, so the reported size, the child placement and the painted shape agree. The
 * download state lives in a shared MessageRowState, so a download outlives the widget that started
 * it.
 */
#include "views/transcript/message_row.hpp"
#include "platform/qt_child.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/attachments/message_attachment_view.hpp"
#include "views/commerce/commerce_message_view.hpp"
#include "views/forms/conversation_form_view.hpp"
#include "views/shared/content_symbol.hpp"
#include "views/shared/one_element.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/shared/widget_view_model.hpp"

#include <QEvent>
#include <QHBoxLayout>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {
double fontLineHeight(const VelmoraFontSpec& spec) {
    // Passed into the model context as a plain function, so the model can measure lines without a
    // widget.
    return QFontMetricsF(toQFont(spec)).height();
}

/// The last widget inside `root` that Tab reaches, if any.
QWidget* lastTabStop(QWidget* root) {
    // A null root gives null.
    QWidget* last = nullptr;
    if (!root)
        return last;
    // Follows the focus chain from root and stops when the chain returns to root or reaches a
    // widget outside it. Only the run of descendants that follows root is scanned, and the last
    // Tab stop seen wins.
    for (QWidget* w = root->nextInFocusChain(); w != root && root->isAncestorOf(w);
         w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            last = w;
    return last;
}

int attachedHeight(const QWidget* view, int width) {
    // A view whose height does not depend on width is given its size hint's height.
    return view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
}
} // namespace

// Wraps the two services in a HandOff without shared state, so the row makes its own
// MessageRowState and follows the platform settings.
MessageRowView::MessageRowView(VelmoraMessage message, VelmoraWidgetAppearance appearance,
                               VelmoraWidgetCopy copy,
                               std::shared_ptr<MessageRowAttachmentService> attachments,
                               std::string locale, bool reduceMotion,
                               std::shared_ptr<VelmoraPlatformSettings> settings,
                               std::shared_ptr<AttachmentExporter> exporter,
                               std::shared_ptr<ConversationFormService> forms, QWidget* parent)
    : MessageRowView(std::move(message), std::move(appearance), std::move(copy),
                     std::move(attachments), std::move(locale), reduceMotion, std::move(settings),
                     HandOff{std::move(exporter), std::move(forms), nullptr, true}, parent) {}

// A null exporter falls back to a file dialog exporter, and a null state to a fresh
// MessageRowState. A state that is handed in lets a new row continue a download that an earlier
// row started.
MessageRowView::MessageRowView(VelmoraMessage message, VelmoraWidgetAppearance appearance,
                               VelmoraWidgetCopy copy,
                               std::shared_ptr<MessageRowAttachmentService> attachments,
                               std::string locale, bool reduceMotion,
                               std::shared_ptr<VelmoraPlatformSettings> settings, HandOff handOff,
                               QWidget* parent)
    : QWidget(parent), message_(std::move(message)), appearance_(std::move(appearance)),
      copy_(std::move(copy)), attachments_(std::move(attachments)), locale_(std::move(locale)),
      reduceMotion_(reduceMotion), settings_(std::move(settings)),
      exporter_(handOff.exporter ? std::move(handOff.exporter) : makeFileDialogExporter()),
      forms_(std::move(handOff.forms)), followsSettings_(handOff.followsSettings),
      state_(handOff.state ? std::move(handOff.state) : std::make_shared<MessageRowState>()),
      redraw_(this, [this] { redraw(); }) {
    // The height-for-width policy makes parent layouts ask heightForWidth, which comes from
    // bubbleSize.
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    // Points the shared state back at this row, so a download that finishes later can redraw it.
    state_->row = this;
    // Subscribes only when settings exist and the row follows them. Otherwise the owner has to
    // call settingsChanged. A change requests a redraw through redraw_ instead of calling redraw
    // directly.
    if (settings_ && followsSettings_)
        settingsSubscription_ = settings_->observe([this] { redraw_.request(); });
    // Building the children here means model_ and bubble_ are valid before the first layout or
    // paint.
    redraw();
}

void MessageRowView::setMessage(VelmoraMessage message) {
    // An equal message leaves every child and the keyboard focus untouched.
    if (message == message_)
        return;
    message_ = std::move(message);
    redraw();
}

void MessageRowView::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    redraw();
}

void MessageRowView::settingsChanged() {
    // The form is told first, because redraw keeps an existing form and only passes it its form
    // and motion setting.
    if (attachedKind_ == AttachedContentKind::form && attached_)
        static_cast<VelmoraConversationFormView*>(attached_)->settingsChanged();
    redraw();
}

MessageRowView::~MessageRowView() = default;

MessageRowContext MessageRowView::context() const {
    MessageRowContext context;
    context.locale = locale_;
    context.reduceMotion = reduceMotion_;
    if (settings_)
        context.platform = settings_->values();
    // Without an attachment service, canDownload stays unset and the model treats the row as
    // having no controller.
    context.hasController = attachments_ != nullptr;
    if (attachments_)
        context.canDownload = [service = attachments_](const VelmoraAttachment& attachment) {
            return service->canDownloadAttachment(attachment);
        };
    // Read from the shared state, so the model shows progress for a download started by an earlier
    // row.
    context.downloadingAttachmentId = state_->downloadingAttachmentId;
    context.fontLineHeight = fontLineHeight;
    return context;
}

void MessageRowView::redraw() {
    // Everything below reads model_, so the model has to be rebuilt first.
    model_ = messageRowModel(message_, appearance_, copy_, context());
    // Runs from the constructor, a posted redraw or the owner's update, never inside a child's
    // own handler. The bubble and a form stay (the form keeps the keyboard and its editors);
    // the rest is drawn afresh.
    if (!bubble_) {
        bubble_ = detail::makeQtChild<QWidget>(this);
        bubble_->installEventFilter(this);
    }
    bubble_->setObjectName(toQString(model_.bubbleIdentifier));
    if (attachedKind_ != AttachedContentKind::form)
        detail::destroyQtChild(attached_);
    detail::destroyQtChild(tag_);
    detail::destroyQtChild(body_);
    // The attachment views stay while the message has as many attachments, so a button keeps
    // the keyboard through its own download and export.
    const bool keepAttachments = attachmentViews_.size() == model_.attachments.size();
    if (!keepAttachments) {
        for (auto* view : attachmentViews_)
            detail::destroyQtChild(view);
        attachmentViews_.clear();
    }
    if (model_.authorTag) {
        tag_ = detail::makeQtChild<TextBlockView>(bubble_);
        tag_->setObjectName(toQString(model_.authorTag->identifier));
        tag_->apply(toQString(model_.authorTag->text), toQFont(model_.authorTag->font),
                    toQColor(model_.authorTag->color), model_.authorTag->lineSpacing);
    }
    if (model_.body) {
        body_ = detail::makeQtChild<TextBlockView>(bubble_);
        body_->apply(toQString(model_.body->text), toQFont(model_.body->font),
                     toQColor(model_.body->color), model_.body->lineSpacing);
    }
    drawAttachedContent();
    if (keepAttachments) {
        for (std::size_t index = 0; index < attachmentViews_.size(); ++index)
            attachmentViews_[index]->apply(model_.attachments[index]);
        // Tab reaches them after the content drawn afresh above, as they are shown.
        QWidget* previous = lastTabStop(attachedContentView());
        for (auto* view : attachmentViews_) {
            // Views without Tab focus are skipped. If the attached content has no Tab stop,
            // previous stays null and the existing order is left as it is.
            if (!previous || !(view->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, view);
            previous = view;
        }
    } else {
        for (const auto& item : model_.attachments) {
            auto* view = detail::makeQtChild<MessageAttachmentView>(item, bubble_);
            QObject::connect(view, &QAbstractButton::clicked, this, [this, view] {
                // A label cannot be clicked, and download itself ignores the click while any
                // download of this message runs.
                if (view->available())
                    download(view->model().attachment);
            });
            attachmentViews_.push_back(view);
        }
    }
    layoutChildren();
    // What was made just now is not shown yet when the bubble already is.
    for (auto* child : bubble_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
    bubble_->show();
    // Tells the parent layout and the owner that the row's height may have changed.
    sizeChanged();
    update();
}

void MessageRowView::drawAttachedContent() {
    const auto content = attachedContent(message_, forms_ != nullptr);
    const auto platform = settings_ ? settings_->values() : VelmoraPlatformSettingsValues{};
    // Motion is reduced when either the row's own flag or the platform setting asks for it.
    const bool reduceMotion = reduceMotion_ || platform.reduceMotion;
    if (content.kind == AttachedContentKind::form && attached_) {
        // The same form view takes the message's new form: the user's answers stay.
        auto* form = static_cast<VelmoraConversationFormView*>(attached_);
        form->setForm(*content.form);
        form->setReduceMotion(reduceMotion);
        return;
    }
    if (attached_ && attachedKind_ == AttachedContentKind::form)
        detail::destroyQtChild(attached_); // the message no longer carries a form
    attachedKind_ = content.kind;
    // True for every kind but none. A commerce result can turn it off below.
    attachedShown_ = content.kind != AttachedContentKind::none;
    // The palette follows the model's decision about dark mode, so the note and commerce colours
    // match the bubble.
    const auto& palette = model_.dark ? appearance_.dark : appearance_.light;
    switch (content.kind) {
    case AttachedContentKind::none:
        return;
    case AttachedContentKind::form:
        attached_ = detail::makeQtChild<VelmoraConversationFormView>(
            *content.form, forms_, copy_, locale_, reduceMotion, appearance_, settings_,
            VelmoraConversationFormView::HandOff{
                std::shared_ptr<ConversationFormState>(state_, &state_->form), followsSettings_},
            bubble_);
        static_cast<VelmoraConversationFormView*>(attached_)->onLayoutChanged = [this] {
            layoutChildren();
            sizeChanged();
        };
        break;
    case AttachedContentKind::commerce: {
        CommerceTextContext commerce{.locale = locale_,
                                     .copy = copy_,
                                     .primary = model_.body ? model_.body->color
                                                            : colorFromHex(palette.text),
                                     .textScale = platform.textScale,
                                     .timeZoneId = std::nullopt};
        auto* view = detail::makeQtChild<VelmoraCommerceMessageView>(*message_.commerceResult,
                                                                     commerce, bubble_);
        // A result that does not parse draws nothing and takes no room.
        attachedShown_ = !view->model().blocks.empty();
        attached_ = view;
        break;
    }
    case AttachedContentKind::chatOnlyNote: {
        const QString text = toQString(copyText(copy_, {"status.chatOnly"}));
        const QColor muted = toQColor(colorFromHex(palette.mutedText));
        auto* note = detail::makeQtChild<QWidget>(bubble_);
        note->setObjectName("velmora.widget.chat-only");
        note->setAccessibleName(accessibleText(text));
        // Its symbol and text are its name: read once, as one label.
        readAsOneElement(*note, QAccessible::StaticText);
        auto* line = detail::makeQtChild<QHBoxLayout>(note);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        const QFont font =
            toQFont(systemFontSpec(VelmoraTextStyle::footnote, std::nullopt, platform.textScale));
        // The symbol box is one footnote line high and square, and the glyph is drawn at 85% of
        // that: a line height of 16 gives a 16×16 box with a glyph of 13.6.
        const int symbol = QFontMetrics(font).height();
        line->addWidget(detail::makeQtChild<ContentSymbolView>(ContentSymbol::infoCircle,
                                                               symbol * 0.85, QSize(symbol, symbol),
                                                               muted, note),
                        0, Qt::AlignTop);
        auto* label = detail::makeQtChild<TextBlockView>(note);
        label->apply(text, font, muted, 0);
        line->addWidget(label, 1);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        note->setSizePolicy(policy);
        attached_ = note;
        break;
    }
    }
    // Only reached with content in place, because the none case returns earlier. The filter lets
    // the attached content's layout requests resize the row.
    attached_->installEventFilter(this);
}

bool MessageRowView::eventFilter(QObject* watched, QEvent* event) {
    // The attached content grew or shrank (a field appeared, the month changed): make room.
    // A child's updateGeometry() reaches the bubble, which has no layout of its own.
    if ((watched == attached_ || watched == bubble_) && event->type() == QEvent::LayoutRequest) {
        layoutChildren();
        sizeChanged();
    }
    // Only observes the event and never consumes it.
    return QWidget::eventFilter(watched, event);
}

void MessageRowView::sizeChanged() {
    updateGeometry();
    if (onSizeChanged)
        onSizeChanged();
}

void MessageRowView::download(const VelmoraAttachment& attachment) {
    // Only one download per message runs at a time. A click without an attachment id or without a
    // service does nothing.
    if (!attachment.id || !attachments_ || state_->downloadingAttachmentId)
        return;
    // Set before the redraw request, so the rebuilt model already shows this attachment as
    // downloading.
    state_->downloadingAttachmentId = *attachment.id;
    redraw_.request();
    // The download belongs to the message, not to this widget: it ends in whichever row draws
    // the message by then, or in the transcript while none is built. Once the message itself
    // is gone (its state dropped) the result is dropped too.
    const std::weak_ptr<MessageRowState> weak = state_;
    const std::string fileName = attachmentExportFileName(attachment);
    attachments_->downloadAttachment(
        attachment, [weak, fileName, exporter = exporter_](std::optional<Data> bytes) {
            const auto state = weak.lock();
            if (!state)
                return;
            // Cleared whatever the outcome, so a failed download makes the attachments available
            // again.
            state->downloadingAttachmentId.reset();
            QWidget* parent =
                state->row ? static_cast<QWidget*>(state->row.data()) : state->host.data();
            if (state->row)
                state->row->redraw_.request();
            // Failed downloads and downloads with no widget to parent the export end here
            // silently.
            if (!bytes || !parent)
                return;
            exporter->exportDocument(parent, VelmoraAttachmentDocument{std::move(*bytes), fileName},
                                     [] {});
        });
}

QSize MessageRowView::bubbleSize(int rowWidth) const {
    const double padding = model_.horizontalPadding;
    // The content is at most the row width minus both paddings, and at least 1: a row 300 wide
    // with a padding of 12 allows 276.
    const int maxContent = std::max(1, static_cast<int>(std::floor(rowWidth - 2 * padding)));
    int content = 0;
    if (tag_)
        content = std::max(content, tag_->naturalWidth(maxContent));
    if (body_)
        content = std::max(content, body_->naturalWidth(maxContent));
    for (auto* view : attachmentViews_) {
        // Attachment views reach into the padding on both sides, so their shape width is their
        // natural width minus twice the reach: a reach of 8 and a natural width of 200 give 184.
        const int reach = 2 * attachmentReach(*view);
        content =
            std::max(content, std::min(maxContent, view->naturalWidth(maxContent + reach) - reach));
    }
    // Forms and order details take the whole bubble width they are offered.
    QWidget* attached = attachedContentView();
    if (attached)
        content = maxContent;
    double height = 0;
    int items = 0;
    // The spacing goes only between items: a tag 18 high and a body 40 high with a spacing of 6
    // give 64, before the vertical padding.
    const auto add = [&](int h) {
        height += h + (items > 0 ? model_.spacing : 0);
        ++items;
    };
    if (tag_)
        add(tag_->heightForWidth(content));
    if (body_)
        add(body_->heightForWidth(content));
    if (attached)
        add(attachedHeight(attached, content));
    for (auto* view : attachmentViews_)
        add(attachmentHeight(*view, content));
    return {static_cast<int>(std::ceil(content + 2 * padding)),
            static_cast<int>(std::ceil(height + 2 * model_.verticalPadding))};
}

QRect MessageRowView::bubbleRect() const {
    const QSize size = bubbleSize(width());
    // Trailing is right in a left-to-right interface, left in a right-to-left one.
    const bool atRight = model_.trailing != (layoutDirection() == Qt::RightToLeft);
    // The bubble is always at the top of the row. The row's height comes from the same bubbleSize,
    // so the two match.
    return QRect(atRight ? width() - size.width() : 0, 0, size.width(), size.height());
}

void MessageRowView::layoutChildren() {
    if (!bubble_)
        return;
    const QRect bubble = bubbleRect();
    bubble_->setGeometry(bubble);
    const int x = static_cast<int>(std::round(model_.horizontalPadding));
    const int contentWidth = std::max(0, bubble.width() - 2 * x);
    // y is kept as a double and rounded only when each child is placed, so fractional spacing does
    // not add up to drift.
    double y = model_.verticalPadding;
    const auto place = [&](QWidget* child, int height) {
        child->setGeometry(x, static_cast<int>(std::round(y)), contentWidth, height);
        y += height + model_.spacing;
    };
    if (tag_)
        place(tag_, tag_->heightForWidth(contentWidth));
    if (body_)
        place(body_, body_->heightForWidth(contentWidth));
    if (QWidget* attached = attachedContentView())
        place(attached, attachedHeight(attached, contentWidth));
    // A file's shape lines up with the texts above it: its mark's room lies in the bubble's
    // padding. Its height is the touch target's, the room included, as before.
    for (auto* view : attachmentViews_) {
        const int reach = attachmentReach(*view);
        const int height = attachmentHeight(*view, contentWidth);
        // The rectangle is widened by the reach on the left and the right, so the view's shape
        // starts at x, in line with the texts.
        view->setGeometry(QRect(x, static_cast<int>(std::round(y)), contentWidth, height)
                              .marginsAdded(QMargins(reach, 0, reach, 0)));
        y += height + model_.spacing;
    }
}

int MessageRowView::attachmentReach(const MessageAttachmentView& view) const {
    // The reach is capped by the bubble's padding, so an attachment view never extends past the
    // bubble's edge.
    return std::min(view.markRoom(), static_cast<int>(model_.horizontalPadding));
}

int MessageRowView::attachmentHeight(const MessageAttachmentView& view, int shapeWidth) const {
    // Measured at the widened width that layoutChildren gives the view, so the measured height and
    // the placed height agree.
    return view.heightForWidth(shapeWidth + 2 * attachmentReach(view));
}

int MessageRowView::heightForWidth(int width) const {
    return bubbleSize(width).height();
}

QSize MessageRowView::sizeHint() const {
    // Before the first resize the width is 0, so a default of 360 stands in for measuring.
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

void MessageRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manager places the children, so every resize has to place them again.
    layoutChildren();
}

void MessageRowView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The bubble is placed by hand, so no layout mirrors it: it moves to its new edge here.
    if (event->type() == QEvent::LayoutDirectionChange) {
        layoutChildren();
        update();
    }
}

void MessageRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = QRectF(bubbleRect());
    QPainterPath shape;
    shape.addRoundedRect(bubble, model_.cornerRadius, model_.cornerRadius);
    painter.fillPath(shape, toQColor(model_.bubbleBackground));
    // The overlay is painted only when it has some opacity, on top of the same rounded shape.
    if (model_.bubbleOverlay.alpha > 0)
        painter.fillPath(shape, toQColor(model_.bubbleOverlay));
    if (model_.bubbleBorder.alpha > 0 && model_.bubbleBorderWidth > 0) {
        // Kept inside the bubble, so the edge of the row never cuts it.
        const double half = model_.bubbleBorderWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(bubble.adjusted(half, half, -half, -half), model_.cornerRadius,
                            model_.cornerRadius);
        QPen pen(toQColor(model_.bubbleBorder), model_.bubbleBorderWidth, Qt::SolidLine,
                 Qt::FlatCap, Qt::MiterJoin);
        painter.strokePath(edge, pen);
    }
}

} // namespace velmora::detail
