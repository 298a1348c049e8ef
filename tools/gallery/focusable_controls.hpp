/*
 * Builds, for a given look, a list of named factories, one per control the widget paints itself
 * and that takes the keyboard. The focus gallery and its tests use them to create each control
 * alone, as a child of a parent they supply. FocusableLook carries the design's font, colours,
 * corner radius and border width. focusableControls copies that look into every factory, so the
 * factories stay usable after the look passed in is gone. Each FocusableControl pairs a name with
 * its factory and the focus policy the control is meant to have; none of the factories sets that
 * policy itself.
 */
#pragma once

// One of each control the widget paints itself and that takes the keyboard, built alone in
// the design's colours: for the focus mark's pictures and its tests.
#include "platform/color.hpp"
#include "platform/font_spec.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "views/attachments/message_attachment_view.hpp"
#include "views/calendar/calendar_buttons.hpp"
#include "views/forms/form_multi_select.hpp"
#include "views/help/help_tap_area.hpp"
#include "views/panel/panel_buttons.hpp"
#include "views/panel/tab_bar.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"

#include <QPalette>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace velmora::gallery {

// The design values the controls are drawn with. radius and borderWidth default to 8 and 1; the
// three button styles take both, while the send button takes only radius.
struct FocusableLook {
    detail::VelmoraFontSpec font;
    detail::VelmoraColor text;
    detail::VelmoraColor accent;
    detail::VelmoraColor onAccent;
    detail::VelmoraColor raised;
    detail::VelmoraColor border;
    detail::VelmoraColor link;
    double radius = 8;
    double borderWidth = 1;
};

// name labels the control in the list. make creates the control with `parent` as its Qt parent and
// returns it.
struct FocusableControl {
    std::string name;
    std::function<QWidget*(QWidget& parent)> make;
    /// The composer's buttons leave the keyboard where it is when clicked; Tab still reaches
    /// them.
    Qt::FocusPolicy policy = Qt::StrongFocus;
};

// Returns eleven controls in a fixed order. Each lambda captures `l` by value, so the returned
// factories do not refer back to the caller's look.
inline std::vector<FocusableControl> focusableControls(const FocusableLook& l) {
    using namespace detail;
    std::vector<FocusableControl> controls;
    controls.push_back(
        {"primary button", [l](QWidget& parent) {
             // The primary style is built from onAccent and accent. The secondary style below is
             // built from text, raised and border, and the choice style from text and accent.
             return makeQtChild<VelmoraStyledButton>(
                 "Confirm order",
                 PrimaryButtonStyle{l.font, l.onAccent, l.accent, l.radius, l.borderWidth},
                 &parent);
         }});
    controls.push_back(
        {"secondary button", [l](QWidget& parent) {
             return makeQtChild<VelmoraStyledButton>(
                 "Try again",
                 SecondaryButtonStyle{l.font, l.text, l.raised, l.border, l.radius, l.borderWidth},
                 &parent);
         }});
    controls.push_back(
        {"choice button", [l](QWidget& parent) {
             return makeQtChild<VelmoraStyledButton>(
                 "Deliver on Friday",
                 ChoiceButtonStyle{l.font, l.text, l.accent, l.radius, l.borderWidth}, &parent);
         }});
    // The tab is built already selected, in the accent colour, with the help mode, the help icon
    // and its own identifier.
    controls.push_back({"tab", [l](QWidget& parent) {
                            return makeQtChild<TabButton>(
                                TabModel{.mode = VelmoraWidgetViewMode::help,
                                         .label = "Help",
                                         .icon = VelmoraWidgetIconKind::help,
                                         .selected = true,
                                         .color = l.accent,
                                         .identifier = "velmora.widget.tab.help"},
                                l.font, &parent);
                        }});
    // Send is the only icon button given a fill and a radius. It and the file button below get
    // Qt::TabFocus, so a click leaves the keyboard where it is while Tab still reaches them.
    controls.push_back({"send",
                        [l](QWidget& parent) {
                            return makeQtChild<PanelIconButton>(
                                PanelIconButton::Look{.icon = VelmoraWidgetIconKind::send,
                                                      .color = l.onAccent,
                                                      .fill = l.accent,
                                                      .radius = l.radius},
                                &parent);
                        },
                        Qt::TabFocus});
    controls.push_back(
        {"file",
         [l](QWidget& parent) {
             return makeQtChild<PanelIconButton>(
                 PanelIconButton::Look{.icon = VelmoraWidgetIconKind::attachment, .color = l.text},
                 &parent);
         },
         Qt::TabFocus});
    // The header icon sets only an icon and a colour and keeps the default StrongFocus policy.
    controls.push_back(
        {"header icon", [l](QWidget& parent) {
             return makeQtChild<PanelIconButton>(
                 PanelIconButton::Look{.icon = VelmoraWidgetIconKind::close, .color = l.text},
                 &parent);
         }});
    controls.push_back({"help row", [l](QWidget& parent) {
                            // The help row is a container. Its margins are set, a text label is
                            // made its child and added with a second argument of 1, and finish is
                            // called only once the label is in, before the row is returned.
                            auto* row = makeQtChild<HelpTapArea>(
                                HelpTapArea::Look{.fill = l.raised, .border = l.border}, &parent);
                            row->setMargins(12, 10, 12, 10, 8);
                            auto* label = makeQtChild<TextBlockView>(row);
                            label->apply("Where is my order?", toQFont(l.font), toQColor(l.text),
                                         0);
                            row->add(label, 1);
                            row->finish();
                            return row;
                        }});
    controls.push_back({"option row", [l](QWidget& parent) {
                            auto* row = makeQtChild<FormOptionRow>("Gift wrap", &parent);
                            // Copies the row's own palette and changes only WindowText, so every
                            // other colour role of the row stays as it was.
                            QPalette palette = row->palette();
                            palette.setColor(QPalette::WindowText, toQColor(l.text));
                            row->setPalette(palette);
                            return row;
                        }});
    controls.push_back({"download", [l](QWidget& parent) {
                            // The attachment is enabled download-button content in the link
                            // colour, with a file title and an identifier.
                            AttachmentModel model;
                            model.content = AttachmentContent::downloadButton;
                            model.title = "invoice-1001.pdf";
                            model.enabled = true;
                            model.identifier = "velmora.widget.attachment.a1";
                            model.color = l.link;
                            model.font = l.font;
                            return makeQtChild<MessageAttachmentView>(model, &parent);
                        }});
    controls.push_back({"calendar day", [l](QWidget& parent) {
                            // The day button is created empty and gets its model and text colour
                            // afterwards through setDay. The model carries the visible day number,
                            // an accessible name and an identifier, and is enabled.
                            auto* day = makeQtChild<CalendarDayButton>(&parent);
                            day->setDay(CalendarDayModel{.text = "14",
                                                         .accessibleName = "2026-12-14",
                                                         .identifier = "day.2026-12-14",
                                                         .enabled = true},
                                        toQColor(l.text));
                            return day;
                        }});
    return controls;
}

} // namespace velmora::gallery
