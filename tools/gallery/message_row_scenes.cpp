/*
 * Registers gallery scenes of message rows. conversation builds fixture messages. rows turns each
 * message into a MessageRowView that shares one attachment service and one set of platform
 * settings, and stacks the rows on the palette's surface colour. addMessageRowScenes pushes named
 * 380-wide scenes whose builders call rows for each locale, palette, mirrored host, download state
 * and hostile text. FixtureAttachments decides by address prefix which attachments the rows treat
 * as downloadable.
 */
#include "gallery.hpp"
#include "platform/qt_child.hpp"

#include "fixtures.hpp"
#include "platform/color.hpp"
#include "platform/qt_conversions.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/panel_header_model.hpp"
#include "views/transcript/message_row.hpp"

#include <QAbstractButton>

namespace velmora::gallery {

using namespace detail;

namespace {

// Accepts addresses of the fixture service; never downloads (the gallery only draws).
class FixtureAttachments final : public MessageRowAttachmentService {
public:
    bool canDownloadAttachment(const VelmoraAttachment& attachment) const override {
        return attachment.downloadUrl && attachment.downloadUrl->starts_with("https://ok/");
    }
    // Ignores its callback entirely, so a download started from a row never completes and the row
    // stays mid-download for the picture.
    void downloadAttachment(const VelmoraAttachment&,
                            std::function<void(std::optional<Data>)>) override {}
};

std::vector<VelmoraMessage> conversation(const std::string& locale) {
    auto customer = fixtures::message("m1", "outbound", "customer", "Where is my order 1001?");
    auto ai = fixtures::message("m2", "inbound", "ai", fixtures::sampleText(locale));
    auto teammate =
        fixtures::message("m3", "inbound", "teammate", "Here are the documents for your order.");
    // The four attachments cover a downloadable file, one with a long name, one at a refused
    // address and one with no address.
    teammate.attachments = std::vector<VelmoraAttachment>{
        {.id = "a1", .fileName = "invoice-1001.pdf", .downloadUrl = "https://ok/a1?token=t"},
        {.id = "a2",
         .fileName = "photo of the parcel with a rather long file name.jpeg",
         .downloadUrl = "https://ok/a2?token=t"},
        {.id = "a3", .fileName = "refused.zip", .downloadUrl = "https://elsewhere/a3"},
        {.id = "a4"},
    };
    return {customer, ai, teammate};
}

std::unique_ptr<QWidget> rows(const std::vector<VelmoraMessage>& messages,
                              const VelmoraWidgetExperience& experience, bool dark,
                              bool downloading = false) {
    // Each call creates its own settings and service, and all of its rows share them. dark picks
    // only the platform scheme here and the palette below.
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>(VelmoraPlatformSettingsValues{
        .colorScheme = dark ? VelmoraColorScheme::dark : VelmoraColorScheme::light});
    auto service = std::make_shared<FixtureAttachments>();
    std::vector<QWidget*> widgets;
    for (const auto& message : messages) {
        auto* row =
            detail::makeQtChild<MessageRowView>(message, experience.appearance, experience.copy,
                                                service, experience.locale, false, settings);
        // Clicks the download button of invoice-1001.pdf, found by object name, so that row is
        // drawn while downloading. Rows without that file find no button and are left as they are.
        if (downloading && message.attachments)
            if (auto* button = row->findChild<QAbstractButton*>(
                    "velmora.widget.message-attachment.invoice-1001.pdf"))
                button->click();
        widgets.push_back(row);
    }
    const auto& palette = dark ? experience.appearance.dark : experience.appearance.light;
    return stack(widgets, toQColor(colorFromHex(palette.surface)), 10);
}

/// A conversation whose service sends terminal controls and directional overrides: the header's
/// title and subtitle and each message show their words only, in the order they are read, and
/// right-to-left text, isolates, emoji and marks as they are.
std::unique_ptr<QWidget> controlCharactersScene() {
    auto experience = fixtures::experience("en");
    auto values = experience.copy.values();
    // The title gets escape sequences and a bell. The subtitle gets one right-to-left override
    // closed by U+202C and one left open and followed by a bell.
    values["nav.messages"] = "\x1b[1;31mMessages\x1b[0m\x1b]0;owned\x07";
    values["panel.subtitle"] = "We reply \u202Equickly\u202C \u2014 \u202Eevil\x07 stays evil";
    // The edited map replaces the copy before panelHeaderModel reads it below.
    experience.copy = VelmoraWidgetCopy(values);
    auto* header = detail::makeQtChild<detail::PanelHeaderView>();
    header->apply(detail::panelHeaderModel({.screen = VelmoraWidgetViewMode::messages},
                                           detail::PanelContext{experience}),
                  1, true);
    // A one-character string built by count, because concatenating a "\0" literal would add
    // nothing.
    const std::string nul(1, '\0');
    // c1 carries escape codes, NUL, DEL and an 8-bit control. c2 has overrides closed and left
    // open. c3 has tabs, CRLF, Hebrew with isolates and an unclosed embedding. c4 has a skin-tone
    // emoji, precomposed and combining accents, and Arabic.
    const std::vector<VelmoraMessage> messages = {
        fixtures::message("c1", "outbound", "customer",
                          "\x1b[31mred\x1b[0m alert\x07, a NUL" + nul +
                              " and DEL\x7f, and \xC2\x9B"
                              "2Jan 8-bit sequence"),
        fixtures::message("c2", "inbound", "ai",
                          "Open report\u202Efdp.exe\u202C to see it.\nThe word \u202Eevil\u202C "
                          "stays evil; an override left open: \u202Elive"),
        fixtures::message("c3", "inbound", "teammate",
                          "Order:\t1001\tshipped\r\n\u05E9\u05DC\u05D5\u05DD! The order "
                          "\u2067#1001 \u05E0\u05E9\u05DC\u05D7\u05D4\u2069 left today. "
                          "\u202B\u05E2\u05D1\u05E8\u05D9\u05EA open"),
        fixtures::message("c4", "outbound", "customer",
                          "Thanks \U0001F44D\U0001F3FD caf\u00E9, cafe\u0301, "
                          "\u0645\u0631\u062D\u0628\u0627 123"),
    };
    // Light only, matching the surface colour the header sits on below.
    auto conversation = rows(messages, experience, false);
    // release turns the rows into a raw pointer so they sit in one list with the header.
    return stack({header, conversation.release()},
                 toQColor(colorFromHex(experience.appearance.light.surface)), 0, 0);
}

} // namespace

void addMessageRowScenes(std::vector<Scene>& scenes) {
    // The visitor's own files, on the accent bubble in its foreground.
    const auto ownFiles = [] {
        // Rebuilt on every call, since each scene lambda calls ownFiles when it runs. f2 has no
        // address, so the fixture service refuses it.
        auto own = fixtures::message("o1", "outbound", "customer", "Here are both files.");
        own.attachments = std::vector<VelmoraAttachment>{
            {.id = "f1", .fileName = "receipt.pdf", .downloadUrl = "https://ok/f1?token=t"},
            {.id = "f2", .fileName = "f2.txt"},
        };
        return std::vector<VelmoraMessage>{own};
    };
    // One scene per palette, named with -light or -dark.
    for (const bool dark : {false, true})
        scenes.push_back(
            {std::string("message-rows-own-files-") + (dark ? "dark" : "light") + "-en", 380,
             [=] { return rows(ownFiles(), fixtures::experience("en"), dark); }});
    scenes.push_back({"message-rows-own-files-rtl-light-en", 380, [=] {
                          return rightToLeft(rows(ownFiles(), fixtures::experience("en"), false));
                      }});
    // locale and dark are captured by value, because the lambda runs after this loop has finished.
    for (const auto& locale : fixtures::locales) {
        for (const bool dark : {false, true}) {
            const std::string suffix = std::string(dark ? "dark" : "light") + "-" + locale;
            scenes.push_back({"message-rows-" + suffix, 380, [locale, dark] {
                                  return rows(conversation(locale), fixtures::experience(locale),
                                              dark);
                              }});
        }
    }
    for (const bool dark : {false, true}) {
        const std::string palette = dark ? "dark" : "light";
        scenes.push_back({"message-rows-rtl-" + palette, 380, [dark] {
                              // The same long right-to-left text is used once outbound and once
                              // inbound, so bubbles on both sides show it.
                              auto inbound = fixtures::message("r1", "outbound", "customer",
                                                               fixtures::longRightToLeftText());
                              auto reply = fixtures::message("r2", "inbound", "ai",
                                                             fixtures::longRightToLeftText());
                              return rows({inbound, reply}, fixtures::experience("en"), dark);
                          }});
        // downloading true clicks the invoice button, which the fixture service never completes.
        scenes.push_back(
            {"message-rows-downloading-" + palette, 380,
             [dark] { return rows(conversation("en"), fixtures::experience("en"), dark, true); }});
        scenes.push_back({"message-rows-downloading-rtl-" + palette, 380, [dark] {
                              return rightToLeft(
                                  rows(conversation("en"), fixtures::experience("en"), dark, true));
                          }});
        // German sample text in the system colour mode, with "Inter, sans-serif" as the family.
        scenes.push_back({"message-rows-system-font-" + palette, 380, [dark] {
                              return rows(conversation("de"),
                                          fixtures::experience("de", VelmoraWidgetColorMode::system,
                                                               "Inter, sans-serif"),
                                          dark);
                          }});
    }
    // The function itself serves as the scene builder.
    scenes.push_back({"message-rows-control-characters-light", 380, controlCharactersScene});
    scenes.push_back({"message-rows-mixed-scripts-light", 380, [] {
                          // mixedText(600) beside an empty outbound message with no author, so a
                          // long mixed message and an empty one share a stack.
                          auto m =
                              fixtures::message("x1", "inbound", "ai", fixtures::mixedText(600));
                          auto empty = fixtures::message("x2", "outbound", std::nullopt, "");
                          return rows({m, empty}, fixtures::experience("en"), false);
                      }});
}

} // namespace velmora::gallery
