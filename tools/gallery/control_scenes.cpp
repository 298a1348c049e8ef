/*
 * Builds gallery scenes that show the shared controls in the English fixture design: a title text,
 * three button styles, a row of icons, two busy labels and two message inputs, stacked on the
 * palette's surface colour. `controls` picks the light or dark palette and derives every font from
 * the design's base type size. `addControlScenes` registers one scene per palette and a
 * right-to-left light one. Each scene is built by its lambda only when the scene is run.
 */
#include "gallery.hpp"
#include "platform/qt_child.hpp"

#include "fixtures.hpp"
#include "platform/color.hpp"
#include "platform/qt_conversions.hpp"
#include "views/shared/line_height_text.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/widget_icon.hpp"
#include "views/transcript/message_text_view.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include <vector>

namespace velmora::gallery {

using namespace detail;

namespace {

/// Icons side by side, each centred in its room; the row paints them.
class IconRow final : public QWidget {
public:
    // One DecorationRoom per icon, in the same order, so paintEvent can pair icons_[i] with
    // rooms_[i]: the layout places the rooms and the row paints into them.
    explicit IconRow(std::vector<VelmoraWidgetIconView> icons) : icons_(std::move(icons)) {
        // A sheet of icons, cropped where narrower than the row of them.
        setMinimumWidth(1);
        auto* row = detail::makeQtChild<QHBoxLayout>(this);
        for (const auto& icon : icons_) {
            rooms_.push_back(detail::makeQtChild<DecorationRoom>(icon.side()));
            row->addItem(rooms_.back());
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Each icon paints into the square its room reports at paint time, so it follows the room
        // wherever the layout has put it.
        for (std::size_t i = 0; i < icons_.size(); ++i)
            icons_[i].paint(painter, rooms_[i]->square());
    }

private:
    std::vector<VelmoraWidgetIconView> icons_;
    /// Owned by the row.
    std::vector<DecorationRoom*> rooms_;
};

/// The styled buttons, icons, busy labels and message inputs in one palette.
std::unique_ptr<QWidget> controls(bool dark) {
    const auto experience = fixtures::experience("en");
    const auto& appearance = experience.appearance;
    const auto& p = dark ? appearance.dark : appearance.light;
    // Control text is 0.875 of the base size in medium weight: a 16 px base gives 14 px.
    const VelmoraFontSpec font =
        widgetFontSpec(appearance.typography.fontFamily, appearance.typography.fontSizePx * 0.875,
                       VelmoraTextStyle::body, VelmoraFontWeight::medium, 1);
    const double radius = appearance.controlRadiusPx;
    const double border = appearance.borderWidthPx;
    std::vector<QWidget*> items;
    // The title is the only item with its own font, 20 px semibold with a 26 px line height, and
    // its preferred width is capped at 340 so the sentence can wrap.
    items.push_back(detail::makeQtChild<VelmoraLineHeightText>(
        LineHeightTextModel{.text = "How can we help today? Ask a question or pick a topic below.",
                            .color = colorFromHex(p.text),
                            .lineHeight = 26,
                            .preferredMaxWidth = 340,
                            .accessibilityIdentifier = "velmora.widget.home-title"},
        toQFont(widgetFontSpec(appearance.typography.fontFamily, 20, VelmoraTextStyle::title3,
                               VelmoraFontWeight::semibold, 1))));
    items.push_back(detail::makeQtChild<VelmoraStyledButton>(
        "Confirm order", PrimaryButtonStyle{font, colorFromHex(p.onAccent), colorFromHex(p.accent),
                                            radius, border}));
    items.push_back(detail::makeQtChild<VelmoraStyledButton>(
        "Back", SecondaryButtonStyle{font, colorFromHex(p.text), colorFromHex(p.raisedSurface),
                                     colorFromHex(p.border), radius, border}));
    // The choice style gets a label long enough to wrap, so wrapped button text appears in every
    // scene.
    items.push_back(detail::makeQtChild<VelmoraStyledButton>(
        "Deliver on Friday between 10:00 and 14:00, leave the parcel at the door",
        ChoiceButtonStyle{font, colorFromHex(p.text), colorFromHex(p.accent), radius, border}));
    std::vector<VelmoraWidgetIconView> icons;
    // Every icon kind listed here is drawn at 24 in the palette's text colour.
    for (auto kind : {VelmoraWidgetIconKind::attachment, VelmoraWidgetIconKind::close,
                      VelmoraWidgetIconKind::forward, VelmoraWidgetIconKind::help,
                      VelmoraWidgetIconKind::home, VelmoraWidgetIconKind::messages,
                      VelmoraWidgetIconKind::paperclip, VelmoraWidgetIconKind::send})
        icons.emplace_back(kind, 24, toQColor(colorFromHex(p.text)));
    items.push_back(detail::makeQtChild<IconRow>(std::move(icons)));
    // The same busy text is shown with motion and with reduced motion, so the two can be compared
    // side by side.
    for (const bool reduceMotion : {false, true}) {
        auto* busy = detail::makeQtChild<VelmoraProgressLabel>(
            progressLabelModel("Working…", reduceMotion, 1));
        busy->setColor(toQColor(colorFromHex(p.mutedText)));
        items.push_back(busy);
    }
    // The message inputs use 0.9375 of the base size with no weight given: a 16 px base gives 15
    // px.
    const QFont composerFont = toQFont(widgetFontSpec(appearance.typography.fontFamily,
                                                      appearance.typography.fontSizePx * 0.9375,
                                                      VelmoraTextStyle::body, std::nullopt, 1));
    items.push_back(detail::makeQtChild<VelmoraMessageTextView>(
        VelmoraMessageTextView::Options{.placeholder = "Write a message…",
                                        .textColor = colorFromHex(p.text),
                                        .placeholderColor = colorFromHex(p.mutedText),
                                        .font = composerFont}));
    // A second input holds six lines of bound text, next to the empty one that shows only its
    // placeholder.
    auto* filled = detail::makeQtChild<VelmoraMessageTextView>(
        VelmoraMessageTextView::Options{.placeholder = "Write a message…",
                                        .textColor = colorFromHex(p.text),
                                        .placeholderColor = colorFromHex(p.mutedText),
                                        .font = composerFont});
    filled->setBoundText("Hello!\nMy order 1001 has not arrived yet.\nCould you check "
                         "where it is?\nThanks\nAnd one more line\nand another");
    items.push_back(filled);
    // All items go to `stack` in the order they were pushed, over the palette's surface colour.
    return stack(items, toQColor(colorFromHex(p.surface)));
}

} // namespace

void addControlScenes(std::vector<Scene>& scenes) {
    // The dark flag is copied into each lambda, so every scene builds fresh widgets in its own
    // palette whenever it is run.
    for (const bool dark : {false, true}) {
        const std::string paletteName = dark ? "dark" : "light";
        scenes.push_back({"controls-" + paletteName, 380, [dark] { return controls(dark); }});
    }
    // A wrapped button label's lines start from the right.
    scenes.push_back({"controls-rtl-light", 380, [] { return rightToLeft(controls(false)); }});
}

} // namespace velmora::gallery
