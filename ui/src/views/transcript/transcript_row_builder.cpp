#include "views/transcript/transcript_row_builder.hpp"

#include "platform/qt_child.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_row_state.hpp"
#include "views/transcript/transcript_message_rows.hpp"

#include <QWidget>

#include <algorithm>

namespace velmora::detail {

namespace {

/// A row built more than this far above or below the viewport (in viewport heights) is
/// destroyed; rows are built from half of it on, so a little scrolling back and forth keeps
/// them.
constexpr int keepScreens = 2;

} // namespace

TranscriptRowBuilder::TranscriptRowBuilder(TranscriptMessageRows& rows,
                                           TranscriptRowServices services,
                                           const VelmoraWidgetExperience& experience,
                                           std::shared_ptr<VelmoraPlatformSettings> settings,
                                           QWidget* host, QWidget* viewport,
                                           std::function<void()> sizeChanged)
    : rows_(rows), services_(std::move(services)), experience_(experience),
      settings_(std::move(settings)), host_(host), viewport_(viewport),
      sizeChanged_(std::move(sizeChanged)) {}

void TranscriptRowBuilder::build(std::size_t index) {
    auto state = rows_.row(index).state;
    if (!state) {
        state = std::make_shared<MessageRowState>();
        state->host = host_;
    }
    ++builds_;
    const VelmoraMessage& message = rows_.messages()[index];
    auto* row = makeQtChild<MessageRowView>(
        message, experience_.appearance, experience_.copy, services_.attachments,
        experience_.locale, reduceMotion_, settings_,
        MessageRowView::HandOff{services_.exporter, services_.forms, state, false}, viewport_);
    row->onSizeChanged = [this, key = message.id] {
        if (rows_.remeasure(key))
            sizeChanged_();
    };
    row->show();
    rows_.attach(index, row, std::move(state));
}

bool TranscriptRowBuilder::buildAround(int value, int viewportHeight, int rowsTop, int width) {
    const int from = value - viewportHeight / 2 * keepScreens - rowsTop;
    const int to = value + viewportHeight + viewportHeight / 2 * keepScreens - rowsTop;
    bool changed = false;
    for (std::size_t i = rows_.rowAt(std::max(0, from)); i < rows_.size() && rows_.top(i) <= to;
         ++i) {
        if (!rows_.row(i).widget)
            build(i);
        if (rows_.row(i).measuredWidth != width && rows_.measure(i, width))
            changed = true;
    }
    return changed;
}

void TranscriptRowBuilder::trim(int value, int viewportHeight, int rowsTop) {
    const int from = value - viewportHeight * keepScreens;
    const int to = value + viewportHeight + viewportHeight * keepScreens;
    // The row the keyboard is in stays, however far the visitor scrolled from it: destroying it
    // would leave the window with no control to type into, and Tab with nowhere to go on from.
    const QWidget* focused = viewport_->window()->focusWidget();
    rows_.detachBuilt([&](std::size_t index) {
        const QWidget* row = rows_.row(index).widget;
        if (focused && (row == focused || row->isAncestorOf(focused)))
            return false;
        const int top = rowsTop + rows_.top(index);
        return top + rows_.row(index).height < from || top > to;
    });
}

void TranscriptRowBuilder::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    for (const auto index : rows_.built()) {
        rows_.row(index).widget->setReduceMotion(reduceMotion_);
        rows_.remeasure(index);
    }
}

void TranscriptRowBuilder::settingsChanged() {
    for (const auto index : rows_.built())
        rows_.row(index).widget->settingsChanged();
}

} // namespace velmora::detail
