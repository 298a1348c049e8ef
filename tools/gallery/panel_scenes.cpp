// The whole widget panel: empty, a conversation with each kind of row, the error row, each
// availability state, the dark palette and the four locales.
#include "gallery.hpp"
#include "panel_scene.hpp"

#include "fixtures.hpp"
#include "platform/font_spec.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_client.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/panel/composer.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/panel_header_model.hpp"
#include "views/transcript/availability_model.hpp"
#include "views/transcript/transcript.hpp"
#include "views/transcript/transcript_rows.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace velmora::gallery {

namespace {

using fixtures::availability;

// Pointers to string literals, which have static storage, so the table owns nothing. Field order
// matches the brace lists in panelTexts.
struct PanelTexts {
    const char *home, *messages, *help, *greeting, *question, *title, *subtitle, *message, *send,
        *retry, *sending, *failed, *waiting, *add, *remove, *close, *operationFailed;
};

// Built once. Its keys are the only locales panelExperience accepts.
const std::map<std::string, PanelTexts>& panelTexts() {
    static const std::map<std::string, PanelTexts> texts = {
        {"en",
         {"Home", "Messages", "Help", "Hi there 👋", "How can we help?", "Support",
          "We usually reply in a few minutes", "Write a message…", "Send", "Try again", "Sending…",
          "Something went wrong. Your message is kept.", "Waiting for a reply…", "Attach a file",
          "Remove file", "Close", "That didn't work. Please try again."}},
        {"uk",
         {"Головна", "Повідомлення", "Довідка", "Вітаємо 👋", "Чим ми можемо допомогти?",
          "Підтримка", "Зазвичай відповідаємо за кілька хвилин", "Напишіть повідомлення…",
          "Надіслати", "Спробувати ще раз", "Надсилаємо…",
          "Щось пішло не так. Ваше повідомлення збережено.", "Чекаємо на відповідь…", "Додати файл",
          "Вилучити файл", "Закрити", "Не вдалося. Спробуйте ще раз."}},
        {"de",
         {"Start", "Nachrichten", "Hilfe", "Hallo 👋", "Wie können wir helfen?", "Support",
          "Wir antworten meist innerhalb weniger Minuten", "Nachricht schreiben …", "Senden",
          "Erneut versuchen", "Wird gesendet …",
          "Etwas ist schiefgelaufen. Ihre Nachricht bleibt erhalten.", "Warten auf Antwort …",
          "Datei anhängen", "Datei entfernen", "Schließen",
          "Das hat nicht geklappt. Bitte versuchen Sie es erneut."}},
        {"es",
         {"Inicio", "Mensajes", "Ayuda", "Hola 👋", "¿Cómo podemos ayudarte?", "Soporte",
          "Solemos responder en unos minutos", "Escribe un mensaje…", "Enviar", "Reintentar",
          "Enviando…", "Algo salió mal. Tu mensaje se conserva.", "Esperando respuesta…",
          "Adjuntar archivo", "Quitar archivo", "Cerrar", "No ha funcionado. Inténtalo de nuevo."}},
    };
    return texts;
}

} // namespace

// Starts from the fixture experience and overwrites seventeen copy keys with this locale's panel
// texts. The other keys keep the fixture's values.
VelmoraWidgetExperience panelExperience(const std::string& locale, VelmoraWidgetColorMode mode) {
    auto experience = fixtures::experience(locale, mode);
    auto values = experience.copy.values();
    // at() throws std::out_of_range for any locale missing from panelTexts.
    const auto& t = panelTexts().at(locale);
    values["nav.home"] = t.home;
    values["nav.messages"] = t.messages;
    values["nav.help"] = t.help;
    values["home.greeting"] = t.greeting;
    values["home.question"] = t.question;
    values["panel.title"] = t.title;
    values["panel.subtitle"] = t.subtitle;
    values["field.message"] = t.message;
    values["action.send"] = t.send;
    values["action.retry"] = t.retry;
    values["action.sending"] = t.sending;
    values["status.failed"] = t.failed;
    values["status.operationFailed"] = t.operationFailed;
    values["status.replyWaiting"] = t.waiting;
    values["attachment.add"] = t.add;
    values["attachment.remove"] = t.remove;
    values["action.close"] = t.close;
    // values holds a copy, so the copy is rebuilt from the edited map for the changes to take
    // effect.
    experience.copy = VelmoraWidgetCopy(values);
    return experience;
}

namespace {

// Three messages: the locale's question, the sample answer, and a teammate message with no text
// and one file. The support state marks a teammate as joined.
VelmoraSnapshot conversation(const std::string& locale) {
    VelmoraSnapshot snapshot;
    snapshot.sessionId = "s_1";
    snapshot.conversationId = "conv_1";
    // at() throws for any locale other than these four.
    const std::map<std::string, std::string> questions = {{"en", "Where is my order 1001?"},
                                                          {"uk", "Де моє замовлення 1001?"},
                                                          {"de", "Wo ist meine Bestellung 1001?"},
                                                          {"es", "¿Dónde está mi pedido 1001?"}};
    snapshot.messages.push_back(
        fixtures::message("m1", "outbound", "customer", questions.at(locale)));
    snapshot.messages.push_back(
        fixtures::message("m2", "inbound", "ai", fixtures::sampleText(locale)));
    // Empty text, so the row shows the attachment alone.
    auto files = fixtures::message("m3", "inbound", "teammate", "");
    files.attachments = std::vector<VelmoraAttachment>{
        {.id = "a1", .fileName = "invoice-1001.pdf", .downloadUrl = "https://x/a1"}};
    snapshot.messages.push_back(files);
    snapshot.support = VelmoraSupport{};
    snapshot.support->state = "teammate-joined";
    return snapshot;
}

/// A conversation written right to left, with one question in English among it.
VelmoraSnapshot rightToLeftConversation() {
    VelmoraSnapshot snapshot;
    snapshot.sessionId = "s_1";
    snapshot.conversationId = "conv_1";
    snapshot.messages.push_back(
        fixtures::message("m1", "outbound", "customer", "איפה ההזמנה שלי 1001?"));
    snapshot.messages.push_back(
        fixtures::message("m2", "inbound", "ai", fixtures::longRightToLeftText()));
    snapshot.messages.push_back(
        fixtures::message("m3", "outbound", "customer", "And the invoice, please."));
    auto files = fixtures::message("m4", "inbound", "teammate", "");
    files.attachments = std::vector<VelmoraAttachment>{
        {.id = "a1", .fileName = "invoice-1001.pdf", .downloadUrl = "https://x/a1"}};
    snapshot.messages.push_back(files);
    return snapshot;
}

/// A long conversation of alternating questions and answers in the four sample languages.
VelmoraSnapshot longConversation(std::size_t count) {
    VelmoraSnapshot snapshot;
    snapshot.sessionId = "s_1";
    snapshot.conversationId = "conv_1";
    // Even indices are visitor questions and odd ones are answers. Question n = i/2+1, so i = 4
    // reads "Question 3". Answers cycle locales by pair: i = 1 uses locales[0] and i = 3 uses
    // locales[1].
    for (std::size_t i = 0; i < count; ++i) {
        const bool customer = i % 2 == 0;
        auto message = fixtures::message(
            "m" + std::to_string(i), customer ? "outbound" : "inbound",
            customer ? "customer" : "ai",
            customer ? "Question " + std::to_string(i / 2 + 1) + ": where is my order?"
                     : fixtures::sampleText(fixtures::locales[(i / 2) % fixtures::locales.size()]));
        // One message in every 50 carries a file, at 7, 57, 107 and so on. All of these indices
        // are odd, so every such file sits on an answer.
        if (i % 50 == 7)
            message.attachments =
                std::vector<VelmoraAttachment>{{.id = "a" + std::to_string(i),
                                                .fileName = "invoice-" + std::to_string(i) + ".pdf",
                                                .downloadUrl = "https://x/a"}};
        snapshot.messages.push_back(std::move(message));
    }
    return snapshot;
}

/// A thousand messages whose newest ones carry files, the visitor's and the team's.
VelmoraSnapshot longConversationWithFiles() {
    // With 1000 messages, index 998 is a visitor question and 999 an answer, so the visitor's two
    // files and the team's one land on the two newest messages.
    auto snapshot = longConversation(1000);
    auto& messages = snapshot.messages;
    // Replaces any attachments already there. Neither 998 nor 999 is 7 mod 50, so nothing is lost.
    messages[messages.size() - 2].attachments = std::vector<VelmoraAttachment>{
        {.id = "own1", .fileName = "receipt-photo.jpg", .downloadUrl = "https://x/own1"},
        {.id = "own2",
         .fileName = "order-1001-delivery-note.pdf",
         .downloadUrl = "https://x/own2"}};
    messages.back().attachments = std::vector<VelmoraAttachment>{
        {.id = "team1", .fileName = "return-label-1001.pdf", .downloadUrl = "https://x/team1"}};
    return snapshot;
}

/// A question answered with a form that asks for a day.
VelmoraSnapshot dateForm(const std::string& locale) {
    VelmoraSnapshot snapshot;
    snapshot.sessionId = "s_1";
    snapshot.conversationId = "conv_1";
    snapshot.messages.push_back(
        fixtures::message("m1", "outbound", "customer", "I would like to book a visit."));
    auto form = fixtures::message("m2", "inbound", "ai", fixtures::sampleText(locale));
    // The form comes as JSON decoded onto the message: pending, with one required date field that
    // already holds a value.
    form.conversationForm = decodeJSON<JSONValue>(
        R"({"requestId":"fr_day","name":"","submitLabel":"Book","status":"pending",)"
        R"("fields":[{"id":"day","name":"Day","type":"date","required":true,)"
        R"("value":"2024-02-29"}]})");
    snapshot.messages.push_back(std::move(form));
    return snapshot;
}

/// The composer alone with `files` pending and `draft` typed.
std::unique_ptr<QWidget> composerScene(const std::string& locale, bool dark,
                                       const std::vector<std::string>& files,
                                       const std::string& draft,
                                       std::optional<VelmoraError> refusal = std::nullopt) {
    // Draws the composer alone, with no panel or controller. Its model is built from inputs and
    // the experience's context, and its font is sized from the experience's typography at scale 1.
    const auto experience = panelExperience(locale);
    // refusal, when set, becomes the composer's attachment error. Otherwise that error stays
    // empty.
    detail::ComposerInputs inputs{.draft = draft, .attachmentError = std::move(refusal)};
    // Each name becomes a pending draft with id att_0, att_1 and so on, and kind "image" whatever
    // its extension.
    for (std::size_t i = 0; i < files.size(); ++i)
        inputs.pendingAttachments.emplace_back(VelmoraAttachmentDraftOptions{
            .id = "att_" + std::to_string(i), .fileName = files[i], .kind = "image"});
    const auto& typography = experience.appearance.typography;
    auto composer = std::make_unique<detail::ComposerView>();
    // draft goes into the model's inputs and is also passed to apply as its second argument.
    composer->apply(
        detail::composerModel(inputs, detail::PanelContext{experience, dark}), draft,
        detail::toQFont(detail::sizedWidgetFontSpec(typography.fontFamily, typography.fontSizePx,
                                                    detail::VelmoraFontWeight::regular, 1)));
    return composer;
}

} // namespace

// Registers every panel, composer, availability and header scene. Each builder is a lambda run
// later, so whatever it needs is captured by value.
void addPanelScenes(std::vector<Scene>& scenes) {
    using Screen = VelmoraWidgetViewMode;
    using VoiceState = VelmoraVoiceCapabilityState;
    using St = VelmoraWidgetAvailabilityState;
    using Src = VelmoraWidgetReplyExpectationSource;
    // The team-online availability most panel scenes share.
    const auto team = availability(St::teamOnline, 4, Src::teamConfigured);
    // Takes scenes by reference, so it is only called while this function runs. The scene lambda
    // copies every argument. The platform scheme is always light, and mode picks only the design's
    // colour mode.
    const auto add = [&](std::string name, std::string locale, VelmoraWidgetColorMode mode,
                         std::vector<VelmoraEvent> script,
                         std::optional<VelmoraWidgetAvailability> available, Screen screen,
                         int height = 680) {
        scenes.push_back({std::move(name), 380, [=] {
                              return std::make_unique<PanelScene>(
                                  panelExperience(locale, mode), script, available, screen,
                                  VelmoraColorScheme::light, height);
                          }});
    };
    const auto light = VelmoraWidgetColorMode::light;
    // A single idle loading event and no snapshot: the empty conversation.
    add("panel-empty-light-en", "en", light, {event::loading{VelmoraLoadingState::idle}}, team,
        Screen::messages);
    // No events at all: the home screen of a configured widget.
    add("panel-home-light-en", "en", light, {}, team, Screen::home);
    // The service is down: neither the configuration nor the help content arrives.
    scenes.push_back({"panel-home-configuration-failed-light-en", 380, [=] {
                          // configured false and no contents makes PanelScene open the controller.
                          // Its client then fails to load the configuration and content, and the
                          // widget picks its own screen.
                          return std::make_unique<PanelScene>(
                              panelExperience("en", light), std::vector<VelmoraEvent>{},
                              std::nullopt, Screen::home, VelmoraColorScheme::light, 680, false);
                      }});
    // One scene per locale, each with the conversation in that language waiting for the assistant.
    for (const auto& locale : fixtures::locales) {
        add("panel-conversation-light-" + locale, locale, light,
            {event::snapshot{conversation(locale)},
             event::loading{VelmoraLoadingState::waitingForAssistant}},
            team, Screen::messages);
    }
    add("panel-conversation-dark-en", "en", VelmoraWidgetColorMode::dark,
        {event::snapshot{conversation("en")},
         event::loading{VelmoraLoadingState::waitingForAssistant}},
        team, Screen::messages);
    // The transcript reached by Tab, so that the arrow keys scroll it: its mark lies over the
    // messages. (The long conversation shows it over the scroll bar.)
    for (const auto mode : {light, VelmoraWidgetColorMode::dark}) {
        // dark is true only for the dark mode. It pairs with longConversation(40), and light pairs
        // with the short conversation.
        const bool dark = mode != light;
        scenes.push_back({std::string("panel-conversation-focus-transcript-") +
                              (dark ? "dark" : "light") + "-en",
                          380, [=] {
                              return withKeyboardOn(
                                  std::make_unique<PanelScene>(
                                      panelExperience("en", mode),
                                      std::vector<VelmoraEvent>{event::snapshot{
                                          dark ? longConversation(40) : conversation("en")}},
                                      team, Screen::messages, VelmoraColorScheme::light, 680),
                                  "velmora.widget.screen", dark);
                          }});
    }
    // A thousand messages loaded before the panel is drawn: it opens at the newest.
    add("panel-long-conversation-newest-light-en", "en", light,
        {event::snapshot{longConversation(1000)}}, team, Screen::messages);
    // A thousand messages, read from the middle.
    scenes.push_back({"panel-long-conversation-middle-light-en", 380, [=] {
                          // The scene is sized and its events processed before scrolling, and
                          // processed again afterwards, so the scroll acts on a laid-out
                          // transcript and shows in the picture.
                          auto scene = std::make_unique<PanelScene>(
                              panelExperience("en", light),
                              std::vector<VelmoraEvent>{event::snapshot{longConversation(1000)}},
                              team, Screen::messages, VelmoraColorScheme::light, 680);
                          scene->resize(380, 680);
                          QCoreApplication::processEvents();
                          // findChild returns null when there is no transcript; the scene then
                          // stays at the newest message. m500 is the 501st of the 1000.
                          if (auto* transcript = scene->findChild<detail::TranscriptView*>())
                              transcript->scrollToItem("m500");
                          QCoreApplication::processEvents();
                          return scene;
                      }});
    // The scroll bar Qt draws takes the dark design too.
    add("panel-long-conversation-newest-dark-en", "en", VelmoraWidgetColorMode::dark,
        {event::snapshot{longConversation(1000)}}, team, Screen::messages);
    // A failed send leaves the client reconnecting until the visitor retries.
    add("panel-error-retry-light-en", "en", light,
        {event::snapshot{conversation("en")}, event::loading{VelmoraLoadingState::reconnecting},
         event::error{VelmoraError(VelmoraErrorCode::http, 503, std::nullopt, "Unavailable")}},
        team, Screen::messages);
    // A thousand messages with files among them and a failed send: the newest files and Try
    // again, light, dark and right to left.
    for (const auto& [name, mode, rtl] : {std::tuple{"light", light, false},
                                          std::tuple{"dark", VelmoraWidgetColorMode::dark, false},
                                          std::tuple{"rtl-light", light, true}}) {
        // Each tuple gives the name suffix, the colour mode and whether to mirror. All are copied
        // into the lambda.
        scenes.push_back(
            {std::string("panel-long-conversation-files-retry-") + name + "-en", 380, [=] {
                 // Same events as the retry scene above, on a thousand messages whose two newest
                 // carry files.
                 auto scene = std::make_unique<PanelScene>(
                     panelExperience("en", mode),
                     std::vector<VelmoraEvent>{
                         event::snapshot{longConversationWithFiles()},
                         event::loading{VelmoraLoadingState::reconnecting},
                         event::error{VelmoraError(VelmoraErrorCode::http, 503, std::nullopt,
                                                   "Unavailable")}},
                     team, Screen::messages, VelmoraColorScheme::light, 680);
                 // Only the rtl-light variant goes through rightToLeft.
                 return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
             }});
    }
    // The form's date field in a narrow panel, at both text sizes.
    for (const auto& [name, locale, mode, scale] :
         {std::tuple{"light-en", "en", light, 1.0},
          std::tuple{"dark-de", "de", VelmoraWidgetColorMode::dark, 1.0},
          std::tuple{"scale-1.3-light-uk", "uk", light, 1.3},
          std::tuple{"scale-1.3-dark-es", "es", VelmoraWidgetColorMode::dark, 1.3}}) {
        // The scenes are 240 wide while the panel prefers 900 high, so the form has room to open.
        // configured stays true so that scale can follow it.
        scenes.push_back({std::string("panel-form-calendar-narrow-") + name, 240, [=] {
                              return std::make_unique<PanelScene>(
                                  panelExperience(locale, mode),
                                  std::vector<VelmoraEvent>{event::snapshot{dateForm(locale)}},
                                  team, Screen::messages, VelmoraColorScheme::light, 900, true,
                                  scale);
                          }});
    }
    // A message the service holds whose file's upload was refused 401: the client keeps the file
    // and the row offers Try again to finish it, light, dark and right to left, narrow and wide.
    const VelmoraError filesKept =
        VelmoraError(VelmoraErrorCode::http, 401, std::nullopt, "Unauthorized")
            .withSendStage(VelmoraSendStage::delivered, true);
    // Each variant pairs the locale's conversation with filesKept, a 401 that withSendStage marks
    // as delivered. The width is both the scene width and part of the name.
    for (const auto& [name, mode, rtl, width, locale] :
         {std::tuple{"240-light-en", light, false, 240, "en"},
          std::tuple{"240-dark-de", VelmoraWidgetColorMode::dark, false, 240, "de"},
          std::tuple{"380-rtl-light-uk", light, true, 380, "uk"},
          std::tuple{"240-rtl-light-uk", light, true, 240, "uk"}}) {
        // Scene width comes from the tuple, so the same panel is drawn at 240 and 380.
        scenes.push_back({std::string("panel-files-kept-after-401-") + name, width, [=] {
                              auto scene = std::make_unique<PanelScene>(
                                  panelExperience(locale, mode),
                                  std::vector<VelmoraEvent>{event::snapshot{conversation(locale)},
                                                            event::error{filesKept}},
                                  team, Screen::messages, VelmoraColorScheme::light, 680);
                              // Only the two rtl variants are mirrored.
                              return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
                          }});
    }
    // No reconnecting event precedes this 501, unlike the retry scenes, and it is shown in German
    // on the dark design.
    add("panel-error-final-dark-de", "de", VelmoraWidgetColorMode::dark,
        {event::snapshot{conversation("de")},
         event::error{VelmoraError(VelmoraErrorCode::http, 501, std::nullopt, "No")}},
        team, Screen::messages);

    // Pending files as chips on the composer's band: one beside the placeholder, three beside a
    // draft.
    for (const bool dark : {false, true}) {
        // Composer scenes build the view directly through composerScene, with no PanelScene.
        const std::string palette = dark ? "dark" : "light";
        // One pending file and an empty draft.
        scenes.push_back({"composer-one-chip-" + palette + "-en", 380,
                          [dark] { return composerScene("en", dark, {"receipt.png"}, ""); }});
        // Three files beside a typed draft.
        scenes.push_back({"composer-three-chips-" + palette + "-en", 380, [dark] {
                              return composerScene("en", dark,
                                                   {"receipt.png", "order-1001.pdf", "photo.jpg"},
                                                   "Here are the files");
                          }});
        // A file refused after a failed send: the band says why; the error row keeps its retry.
        scenes.push_back({"composer-refused-file-" + palette + "-en", 380, [dark] {
                              // payloadTooLarge passed as refusal becomes the error shown on the
                              // composer's band.
                              return composerScene("en", dark, {"receipt.png"},
                                                   "Here is the receipt",
                                                   VelmoraError(VelmoraErrorCode::payloadTooLarge,
                                                                "Attachment is too large."));
                          }});
    }

    // A file refused for good whose long name runs over several lines of the band, narrow and
    // wide, light, dark and right to left.
    const VelmoraError refusedForGood(
        VelmoraErrorCode::payloadTooLarge,
        "The file quarterly-delivery-report-2024-final-version-signed-by-every-party.pdf could "
        "not be sent.");
    // Three variants are 240 wide, one light, one dark and one mirrored; the 440 variant shows the
    // same name with more room.
    for (const auto& [name, dark, rtl, width] :
         {std::tuple{"240-light", false, false, 240}, std::tuple{"240-dark", true, false, 240},
          std::tuple{"240-rtl-light", false, true, 240},
          std::tuple{"440-light", false, false, 440}}) {
        // Every variant has one pending file, an empty draft and the same long refusal.
        scenes.push_back({std::string("composer-refused-long-name-") + name + "-en", width, [=] {
                              auto scene =
                                  composerScene("en", dark, {"receipt.png"}, "", refusedForGood);
                              return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
                          }});
    }

    // A host whose language is written right to left: leading is the right.
    scenes.push_back({"panel-home-rtl-light-en", 380, [=] {
                          // The home screen with no events, mirrored.
                          return rightToLeft(std::make_unique<PanelScene>(
                              panelExperience("en", light), std::vector<VelmoraEvent>{}, team,
                              Screen::home, VelmoraColorScheme::light, 680));
                      }});
    // A mirrored conversation per colour mode, waiting for the assistant.
    for (const auto mode : {light, VelmoraWidgetColorMode::dark}) {
        const std::string palette = mode == light ? "light" : "dark";
        scenes.push_back({"panel-conversation-rtl-" + palette + "-en", 380, [=] {
                              return rightToLeft(std::make_unique<PanelScene>(
                                  panelExperience("en", mode),
                                  std::vector<VelmoraEvent>{
                                      event::snapshot{rightToLeftConversation()},
                                      event::loading{VelmoraLoadingState::waitingForAssistant}},
                                  team, Screen::messages, VelmoraColorScheme::light, 680));
                          }});
    }
    scenes.push_back(
        {"composer-rtl-light-en", 380, [] {
             // A Latin and a Hebrew file name side by side among the chips.
             return rightToLeft(composerScene("en", false, {"receipt.png", "חשבונית.pdf"}, ""));
         }});
    // A Hebrew draft and no files.
    scenes.push_back(
        {"composer-draft-rtl-light-en", 380,
         [] { return rightToLeft(composerScene("en", false, {}, "ההזמנה שלי לא הגיעה, תודה")); }});

    // Narrow panels at a large text size, and a wide one: every tab's word whole, and the
    // composer's placeholder ending in an ellipsis where the input is narrower than it.
    for (const auto& [name, locale, mode, width, rtl] :
         {std::tuple{"narrow-scale-1.3-light-uk", "uk", light, 240, false},
          std::tuple{"narrow-scale-1.3-dark-de", "de", VelmoraWidgetColorMode::dark, 280, false},
          std::tuple{"narrow-scale-1.3-rtl-light-uk", "uk", light, 300, true},
          std::tuple{"wide-scale-1.3-light-uk", "uk", light, 440, false}}) {
        // All four use text scale 1.3 and a preferred height of 560. Their widths run from 240 to
        // 440, and only the 300-wide variant is mirrored.
        scenes.push_back(
            {std::string("panel-messages-") + name, width, [=] {
                 auto scene = std::make_unique<PanelScene>(
                     panelExperience(locale, mode),
                     std::vector<VelmoraEvent>{event::loading{VelmoraLoadingState::idle}}, team,
                     Screen::messages, VelmoraColorScheme::light, 560, true, 1.3);
                 return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
             }});
    }

    // An empty conversation in a panel too short for its availability card at text scale 1.3:
    // with nothing to follow it opens at its top, the card's title in view.
    for (const auto& [name, locale, mode, rtl] :
         {std::tuple{"light-uk", "uk", light, false},
          std::tuple{"dark-es", "es", VelmoraWidgetColorMode::dark, false},
          std::tuple{"rtl-light-uk", "uk", light, true}}) {
        // The panel prefers 440 high at scale 1.3 inside a 240-wide scene.
        scenes.push_back(
            {std::string("panel-empty-narrow-scale-1.3-") + name, 240, [=] {
                 // The 440 passed here only sets the scene's preferred height.
                 auto scene = std::make_unique<PanelScene>(
                     panelExperience(locale, mode),
                     std::vector<VelmoraEvent>{event::loading{VelmoraLoadingState::idle}}, team,
                     Screen::messages, VelmoraColorScheme::light, 440, true, 1.3);
                 // As short as a host may hold it: shown, it would take the height it prefers.
                 scene->setFixedHeight(440);
                 // Only the rtl variant is mirrored.
                 return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
             }});
    }

    // Each availability state (and the unknown reply time) in each locale, light and dark.
    const std::vector<std::pair<std::string, VelmoraWidgetAvailability>> states = {
        {"teamOnline", availability(St::teamOnline, 4, Src::teamConfigured)},
        {"aiOnline", availability(St::aiOnline, 45, Src::recentPerformance)},
        {"busy", availability(St::busy, 300, Src::sla)},
        {"offline", availability(St::offline, std::nullopt, Src::unavailable)},
    };
    // Four locales times two palettes gives eight scenes, each stacking one card per state in the
    // list's order.
    for (const auto& locale : fixtures::locales) {
        for (const bool dark : {false, true}) {
            scenes.push_back(
                {"availability-states-" + std::string(dark ? "dark-" : "light-") + locale, 380,
                 [=] {
                     // panelExperience uses its default light mode; darkness comes only from the
                     // context's flag.
                     const auto experience = panelExperience(locale);
                     const detail::PanelContext context{experience, dark};
                     std::vector<QWidget*> cards;
                     // Each card widget is built from the model of one state, so the cards keep
                     // the order of states.
                     for (const auto& [name, a] : states)
                         cards.push_back(detail::makeQtChild<detail::AvailabilityCardView>(
                             *detail::availabilityCardModel(a, context)));
                     const auto& palette =
                         dark ? experience.appearance.dark : experience.appearance.light;
                     return stack(cards, QColor(QString::fromStdString(palette.surface)));
                 }});
        }
    }

    // The header's voice line under both forms, with the close button over the home band, and a
    // home question of 240 characters, whole; light, dark and right to left.
    const std::string longQuestion =
        "I ordered a replacement charger for my laptop two weeks ago and the tracking page still "
        "says the parcel is waiting at the sorting centre; can you tell me whether it was lost, "
        "and if so, whether you can send another one to my office address?";
    // The compact header in a 240-point panel with its close button: the title's type gives way
    // and the brand mark stays beside it; with the voice button too, the mark gives way where
    // the title's longest word would not fit beside it even in the smallest type.
    for (const auto& [name, dark, rtl] :
         {std::tuple{"light", false, false}, std::tuple{"dark", true, false},
          std::tuple{"rtl-light", false, true}}) {
        // Six headers per scene, stacked 240 wide: German and Ukrainian at 1.0, Spanish and
        // Ukrainian at 1.3, then German at 1.0 and Ukrainian at 1.3 with the voice button.
        scenes.push_back(
            {"header-narrow-brand-mark-" + std::string(name), 240, [=] {
                 std::vector<QWidget*> headers;
                 for (const auto& [locale, scale, voice] :
                      {std::tuple{"de", 1.0, false}, std::tuple{"uk", 1.0, false},
                       std::tuple{"es", 1.3, false}, std::tuple{"uk", 1.3, false},
                       std::tuple{"de", 1.0, true}, std::tuple{"uk", 1.3, true}}) {
                     const auto experience = panelExperience(locale);
                     // The same scale goes to the context and to apply, so the model and the view
                     // agree on it.
                     const detail::PanelContext context{experience, dark, true, scale};
                     auto* header = detail::makeQtChild<detail::PanelHeaderView>();
                     // Every header has the host's close button, so the title, the brand mark and
                     // the buttons compete for 240 points.
                     header->apply(detail::panelHeaderModel({.screen = Screen::messages,
                                                             .voiceAvailable = voice,
                                                             .isOpen = true,
                                                             .hasHostClose = true},
                                                            context),
                                   scale, true);
                     headers.push_back(header);
                 }
                 // The background always comes from the English experience, whatever locale the
                 // headers use.
                 const auto experience = panelExperience("en");
                 const auto& palette =
                     dark ? experience.appearance.dark : experience.appearance.light;
                 auto scene =
                     stack(headers, QColor(QString::fromStdString(palette.surface)), 12, 0);
                 // Only the rtl-light variant is mirrored.
                 return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
             }});
    }
    for (const auto& [name, dark, rtl] :
         {std::tuple{"light", false, false}, std::tuple{"dark", true, false},
          std::tuple{"rtl-light", false, true}}) {
        // Four headers per scene in English, at 380 wide.
        scenes.push_back({"header-voice-" + std::string(name) + "-en", 380, [=] {
                              const auto experience = panelExperience("en");
                              const detail::PanelContext context{experience, dark};
                              std::vector<QWidget*> headers;
                              // Home connected; home connecting with the long question; messages
                              // connected; help failed.
                              for (const auto& [screen, voice, question] :
                                   {std::tuple{Screen::home, VoiceState::connected, false},
                                    std::tuple{Screen::home, VoiceState::connecting, true},
                                    std::tuple{Screen::messages, VoiceState::connected, false},
                                    std::tuple{Screen::help, VoiceState::failed, false}}) {
                                  auto model = detail::panelHeaderModel({.screen = screen,
                                                                         .voiceAvailable = true,
                                                                         .voiceState = voice,
                                                                         .isOpen = true,
                                                                         .hasHostClose = true},
                                                                        context);
                                  // The long question replaces the subtitle after the model is
                                  // built, so panelHeaderModel never sees it.
                                  if (question)
                                      model.subtitle = longQuestion;
                                  auto* header = detail::makeQtChild<detail::PanelHeaderView>();
                                  // Scale 1 with false as the third argument, where the narrow
                                  // header scenes pass true.
                                  header->apply(model, 1, false);
                                  headers.push_back(header);
                              }
                              const auto& palette =
                                  dark ? experience.appearance.dark : experience.appearance.light;
                              // Each header as wide as the scene, as a panel holds it.
                              auto scene = stack(
                                  headers, QColor(QString::fromStdString(palette.surface)), 12, 0);
                              // Only the rtl-light variant goes through rightToLeft.
                              return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
                          }});
    }
}

} // namespace velmora::gallery
