// Procedure steps in the panel's transcript: a card with choices, a date step on the calendar,
// confirmation details with records and a checkout link, an expired step, the quick actions,
// light and dark, the four locales, long right-to-left texts and a step of 20,000 choices.
#include "gallery.hpp"
#include "panel_scene.hpp"

#include "fixtures.hpp"

#include <array>
#include <map>
#include <string>
#include <utility>

namespace velmora::gallery {

namespace {

// Builds the widget experience for one locale and color mode by taking the shared fixture and
// overriding the strings the procedure card and the panel chrome read. The locale must be a key of
// both tables here, or at() throws std::out_of_range.
VelmoraWidgetExperience procedureExperience(const std::string& locale,
                                            VelmoraWidgetColorMode mode) {
    auto experience = fixtures::experience(locale, mode);
    // auto deduces a value type, so this is a copy; edits to it reach the experience only through
    // the rebuild at the end.
    auto values = experience.copy.values();
    // Each row holds four texts in the fixed order back, checkout link, expired notice, failure
    // status, which the indexed assignments below rely on.
    static const std::map<std::string, std::array<const char*, 4>> texts = {
        {"en", {"Back", "Open the checkout", "This step has expired.", "Something went wrong."}},
        {"uk", {"Назад", "Відкрити оплату", "Цей крок більше не дійсний.", "Щось пішло не так."}},
        {"de",
         {"Zurück", "Zur Kasse", "Dieser Schritt ist abgelaufen.", "Etwas ist schiefgelaufen."}},
        {"es", {"Atrás", "Ir al pago", "Este paso ha caducado.", "Algo salió mal."}},
    };
    // A locale outside en, uk, de and es throws here rather than falling back to English.
    const auto& t = texts.at(locale);
    values["action.back"] = t[0];
    values["receipt.tag"] = t[1];
    values["form.expired"] = t[2];
    values["status.failed"] = t[3];
    // The panel around the card.
    static const std::map<std::string, std::array<const char*, 6>> chrome = {
        {"en",
         {"Support", "We usually reply in a few minutes", "Home", "Messages", "Help",
          "Write a message…"}},
        {"uk",
         {"Підтримка", "Зазвичай відповідаємо за кілька хвилин", "Головна", "Повідомлення",
          "Довідка", "Напишіть повідомлення…"}},
        {"de",
         {"Support", "Wir antworten meist innerhalb weniger Minuten", "Start", "Nachrichten",
          "Hilfe", "Nachricht schreiben …"}},
        {"es",
         {"Soporte", "Solemos responder en unos minutos", "Inicio", "Mensajes", "Ayuda",
          "Escribe un mensaje…"}},
    };
    const auto& c = chrome.at(locale);
    values["panel.title"] = c[0];
    values["panel.subtitle"] = c[1];
    values["nav.home"] = c[2];
    values["nav.messages"] = c[3];
    values["nav.help"] = c[4];
    values["field.message"] = c[5];
    // The copy is rebuilt from the edited map in one step, so every override above takes effect
    // together.
    experience.copy = VelmoraWidgetCopy(values);
    return experience;
}

// Builds the single snapshot a scene replays: one customer message and, when given, a procedure
// step and a quick-actions list, each parsed from JSON text.
VelmoraSnapshot snapshotWith(std::optional<std::string> procedureAction,
                             std::optional<std::string> quickActions, std::string question) {
    VelmoraSnapshot snapshot;
    snapshot.sessionId = "s_1";
    snapshot.conversationId = "conv_1";
    // The customer question always comes first, so the procedure card renders after it in the
    // transcript.
    snapshot.messages.push_back(
        fixtures::message("m1", "outbound", "customer", std::move(question)));
    // With no procedure JSON, procedureAction keeps its default, which the quick-actions scenes
    // use.
    if (procedureAction)
        snapshot.procedureAction = decodeJSON<JSONValue>(*procedureAction);
    if (quickActions) {
        // The quick-actions text must decode to a JSON array, since the result of ifArray() is
        // dereferenced directly.
        const auto actions = decodeJSON<JSONValue>(*quickActions);
        snapshot.procedureQuickActions = *actions.ifArray();
    }
    return snapshot;
}

// Localized strings for one locale's repair-booking steps, shared by the choice, calendar and
// confirmation builders.
struct StepTexts {
    const char *question, *title, *prompt, *first, *second, *when, *order, *notebook, *price,
        *status;
};

const std::map<std::string, StepTexts>& stepTexts() {
    static const std::map<std::string, StepTexts> texts = {
        {"en",
         {"I'd like to book a repair.", "Book a repair", "What needs fixing?", "Screen",
          "Battery and charging", "Date", "Order", "Notebook", "Price", "Status"}},
        {"uk",
         {"Хочу записатися на ремонт.", "Запис на ремонт", "Що потрібно полагодити?", "Екран",
          "Акумулятор і заряджання", "Дата", "Замовлення", "Блокнот", "Ціна", "Статус"}},
        {"de",
         {"Ich möchte eine Reparatur buchen.", "Reparatur buchen", "Was muss repariert werden?",
          "Bildschirm", "Akku und Ladevorgang", "Datum", "Bestellung", "Notizbuch", "Preis",
          "Status"}},
        {"es",
         {"Quiero reservar una reparación.", "Reservar una reparación", "¿Qué hay que reparar?",
          "Pantalla", "Batería y carga", "Fecha", "Pedido", "Cuaderno", "Precio", "Estado"}},
    };
    return texts;
}

// Encodes text as a JSON string literal with its quotes and escapes, so localized and
// right-to-left texts splice safely into the raw JSON templates.
std::string quoted(const std::string& text) {
    return encodeJSON(JSONValue(text));
}

// For example, with "en" this yields a collecting step titled "Book a repair" with the two choices
// screen and battery.
std::string choiceStep(const StepTexts& t, const std::string& locale) {
    return R"({"procedureId":"book-repair","runId":"wr_1","locale":")" + locale +
           R"(","phase":"collecting","localizedTitle":)" + quoted(t.title) +
           R"(,"localizedPrompt":)" + quoted(t.prompt) +
           R"(,"choices":[{"value":"screen","label":)" + quoted(t.first) +
           R"(},{"value":"battery","label":)" + quoted(t.second) + "}]}";
}

// statusCode is spliced in unquoted and unescaped, so callers pass only plain codes or the empty
// string. The availability list ends with 2026-04-01, a date past endDate, alongside dates inside
// March.
std::string calendarStep(const StepTexts& t, const std::string& locale, const char* statusCode) {
    return R"({"procedureId":"book-repair","runId":"wr_1","locale":")" + locale +
           R"(","phase":"collecting","localizedTitle":)" + quoted(t.title) +
           R"(,)"
           R"("calendarMode":true,"calendarAvailabilityLoaded":true,"backStepId":"kind",)"
           R"("statusCode":")" +
           statusCode +
           R"(","dateAvailability":{"month":"2026-03","startDate":"2026-03-01",)"
           R"("endDate":"2026-03-31","earliestDate":"2026-03-02","timeZone":"Europe/Kyiv",)"
           R"("availableDates":["2026-03-03","2026-03-04","2026-03-10","2026-03-17","2026-03-31",)"
           R"("2026-04-01"],"procedureRevision":1,"bindingSetRevision":1}})";
}

/// The calendar step showing September 2024, whose name is the longest month name in several
/// languages.
std::string septemberStep(const StepTexts& t, const std::string& locale) {
    // Starts from the status-free calendar step, then moves every date from March and April 2026
    // to September and October 2024.
    std::string step = calendarStep(t, locale, "");
    // Each pair replaces all its matches, for example "2026-03-17" becomes "2024-09-17" and
    // "2026-04-01" becomes "2024-10-01". The search resumes at the replacement, which is safe
    // because no replacement contains its own pattern.
    for (const auto& [from, to] :
         {std::pair{"2026-04", "2024-10"}, std::pair{"2026-03", "2024-09"}})
        for (auto at = step.find(from); at != std::string::npos; at = step.find(from, at))
            step.replace(at, std::string(from).size(), to);
    return step;
}

// The confirmation step carries a checkout link, a plain date detail and an order detail whose
// presentation holds one record with a money field, a status field and an unavailable quantity.
std::string confirmationStep(const StepTexts& t, const std::string& locale) {
    return R"({"procedureId":"book-repair","runId":"wr_1","locale":")" + locale +
           R"(","phase":"awaiting_confirmation","proposalId":"pp_1","backStepId":"when",)"
           R"("localizedTitle":)" +
           quoted(t.title) +
           R"(,"hostedCheckoutUrl":"https://pay.example.com/c/1","confirmationDetails":[)"
           R"({"labelKey":"when","localizedLabel":)" +
           quoted(t.when) + R"(,"value":"2026-03-17"},{"labelKey":"order","localizedLabel":)" +
           quoted(t.order) +
           R"(,"value":"#1001","presentation":{"kind":"record_detail","completeness":"complete",)"
           R"("records":[{"id":"r1","title":)" +
           quoted(t.notebook) + R"(,"subtitle":"A5, dotted","fields":[{"id":"p","label":)" +
           quoted(t.price) +
           R"(,"value":"€12.00","state":"available","format":"money"},{"id":"s","label":)" +
           quoted(t.status) +
           R"(,"value":"paid","state":"available","format":"status"},)"
           R"({"id":"q","label":"Qty","value":"2","state":"unavailable","format":"number"}]}]}}]})";
}

// Four quick actions: one with a title key, one with only a title, one with a title long enough to
// wrap, and one with no title at all.
const char* kQuickActions =
    R"([{"procedureId":"book-repair","titleKey":"x","localizedTitle":"Book a repair"},)"
    R"({"procedureId":"return-order","localizedTitle":"Return an order"},)"
    R"({"procedureId":"change-address","localizedTitle":"Change the delivery address of an order )"
    R"(that has not shipped yet"},{"procedureId":"hidden"}])";

} // namespace

// Appends every procedure scene to the gallery: six per locale, two quick-actions scenes, then
// narrow, right-to-left, September, long-text and many-choice variants.
void addProcedureScenes(std::vector<Scene>& scenes) {
    // The lambda runs later, when the scene is built, so it captures every argument by value; the
    // arguments of add itself are gone by then.
    const auto add = [&](std::string name, std::string locale, bool dark,
                         std::optional<std::string> step, std::optional<std::string> quick,
                         std::string question, int height) {
        scenes.push_back({std::move(name), 380, [=] {
                              const auto mode = dark ? VelmoraWidgetColorMode::dark
                                                     : VelmoraWidgetColorMode::light;
                              return std::make_unique<PanelScene>(
                                  procedureExperience(locale, mode),
                                  std::vector<VelmoraEvent>{
                                      event::snapshot{snapshotWith(step, quick, question)}},
                                  std::nullopt, VelmoraWidgetViewMode::messages,
                                  VelmoraColorScheme::light, height);
                          }});
    };
    // Each locale in fixtures::locales needs entries in stepTexts and in both tables of
    // procedureExperience, or at() throws.
    for (const auto& locale : fixtures::locales) {
        const auto& t = stepTexts().at(locale);
        for (const bool dark : {false, true}) {
            // For example, dark with "de" gives the suffix "dark-de" and the scene
            // "procedure-choices-dark-de".
            const std::string suffix = std::string(dark ? "dark-" : "light-") + locale;
            add("procedure-choices-" + suffix, locale, dark, choiceStep(t, locale), std::nullopt,
                t.question, 560);
            // Only the dark calendar carries the no-availability status code, so each locale shows
            // the calendar both with and without it.
            add("procedure-calendar-" + suffix, locale, dark,
                calendarStep(t, locale, dark ? "action_month_no_availability" : ""), std::nullopt,
                t.question, 900);
            add("procedure-confirmation-" + suffix, locale, dark, confirmationStep(t, locale),
                std::nullopt, t.question, 760);
        }
    }
    for (const bool dark : {false, true}) {
        // Quick actions are English only, and their scenes have no procedure step, so the list
        // shows without a card.
        add(std::string("procedure-quick-actions-") + (dark ? "dark" : "light") + "-en", "en", dark,
            std::nullopt, kQuickActions, "Hello!", 560);
    }
    // A narrow panel at a large text size: the month title wraps whole.
    for (const char* locale : {"es", "uk"})
        scenes.push_back(
            {std::string("procedure-calendar-narrow-scale-1.3-light-") + locale, 300, [=] {
                 // The locale is looked up inside the scene builder, so the captured pointer must
                 // outlive the builder; string literals do.
                 const auto& t = stepTexts().at(locale);
                 return std::make_unique<PanelScene>(
                     procedureExperience(locale, VelmoraWidgetColorMode::light),
                     std::vector<VelmoraEvent>{event::snapshot{
                         snapshotWith(calendarStep(t, locale, ""), std::nullopt, t.question)}},
                     std::nullopt, VelmoraWidgetViewMode::messages, VelmoraColorScheme::light, 1000,
                     true, 1.3);
             }});
    // A narrower panel still, right to left, with a status line under the grid.
    scenes.push_back({"procedure-calendar-narrow-scale-1.3-dark-de-rtl", 240, [] {
                          const auto& t = stepTexts().at("de");
                          // The scene is wrapped by rightToLeft, and its status code is the one
                          // the comment above ties to the line under the grid.
                          return rightToLeft(std::make_unique<PanelScene>(
                              procedureExperience("de", VelmoraWidgetColorMode::dark),
                              std::vector<VelmoraEvent>{event::snapshot{snapshotWith(
                                  calendarStep(t, "de", "action_month_no_availability"),
                                  std::nullopt, t.question)}},
                              std::nullopt, VelmoraWidgetViewMode::messages,
                              VelmoraColorScheme::dark, 1100, true, 1.3));
                      }});
    // September, the longest month name, in the narrowest panel: the title takes the calendar's
    // whole width above its chevrons, whole in every language.
    for (const char* locale : {"en", "de", "es", "uk"})
        scenes.push_back(
            {std::string("procedure-calendar-september-240-light-") + locale, 240, [=] {
                 // septemberStep replaces every March and April 2026 date in the calendar step, so
                 // each scene shows September 2024 in its own locale.
                 const auto& t = stepTexts().at(locale);
                 return std::make_unique<PanelScene>(
                     procedureExperience(locale, VelmoraWidgetColorMode::light),
                     std::vector<VelmoraEvent>{event::snapshot{
                         snapshotWith(septemberStep(t, locale), std::nullopt, t.question)}},
                     std::nullopt, VelmoraWidgetViewMode::messages, VelmoraColorScheme::light,
                     1000);
             }});
    scenes.push_back({"procedure-calendar-september-240-scale-1.3-dark-uk-rtl", 240, [] {
                          const auto& t = stepTexts().at("uk");
                          return rightToLeft(std::make_unique<PanelScene>(
                              procedureExperience("uk", VelmoraWidgetColorMode::dark),
                              std::vector<VelmoraEvent>{event::snapshot{
                                  snapshotWith(septemberStep(t, "uk"), std::nullopt, t.question)}},
                              std::nullopt, VelmoraWidgetViewMode::messages,
                              VelmoraColorScheme::dark, 1100, true, 1.3));
                      }});
    // The same long right-to-left text fills the title, the prompt and the only choice label of an
    // expired step that still carries an empty backStepId and a checkout link.
    const std::string rtl = fixtures::longRightToLeftText();
    add("procedure-long-rtl-light-en", "en", false,
        R"({"procedureId":"p","runId":"r","phase":"expired","localizedTitle":)" + quoted(rtl) +
            R"(,"localizedPrompt":)" + quoted(rtl) + R"(,"choices":[{"value":"a","label":)" +
            quoted(rtl) +
            R"(}],"backStepId":"","hostedCheckoutUrl":"https://pay.example.com/c/2"})",
        std::nullopt, "שלום", 900);
    // The step comes from fixtures::manyChoicesStep with a count of 20000, all inside one card.
    add("procedure-20000-choices-light-en", "en", false, fixtures::manyChoicesStep(20000),
        std::nullopt, "Where can I bring my bike?", 760);
}

} // namespace velmora::gallery
