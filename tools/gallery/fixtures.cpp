/*
 * Builds the gallery's sample data: a resolved widget design with copy texts per locale,
 * availability settings, single messages, sample and stress texts, and a procedure step as JSON.
 * `copyFor` first gives every required copy key its own name as its text, then overrides only the
 * keys the content views read, using English for any locale it does not list. `experience`
 * resolves the design from that copy and then sets the colour mode and the font family. The other
 * functions are independent of each other and build a fresh value on each call.
 */
#include "fixtures.hpp"

#include "velmora/json_coding.hpp"

#include <array>
#include <map>

namespace velmora::fixtures {

namespace {

// Every required key starts as its own name, so a view reading a key not overridden below shows
// the key itself.
std::map<std::string, std::string> copyFor(const std::string& locale) {
    std::map<std::string, std::string> values;
    for (const auto& key : VelmoraWidgetCopy::requiredKeys())
        values.emplace(key, key);
    struct Texts {
        const char* invalid;
        const char* working;
        const char* chatOnly;
        const char* label;
    };
    // Built once per process; a locale with no row, such as "fr", reads the "en" row.
    static const std::map<std::string, Texts> texts = {
        {"en",
         {"This file can't be downloaded", "Working…", "Available in the chat", "Attachment"}},
        {"uk", {"Цей файл не можна завантажити", "Виконується…", "Доступно в чаті", "Вкладення"}},
        {"de",
         {"Diese Datei kann nicht geladen werden", "Wird bearbeitet…", "Im Chat verfügbar",
          "Anhang"}},
        {"es",
         {"No se puede descargar este archivo", "Procesando…", "Disponible en el chat",
          "Archivo adjunto"}},
    };
    const auto found = texts.find(locale);
    const Texts& t = found != texts.end() ? found->second : texts.at("en");
    values["attachment.invalid"] = t.invalid;
    values["status.working"] = t.working;
    values["status.chatOnly"] = t.chatOnly;
    values["attachment.label"] = t.label;
    // Conversation forms: submitted, expired and refused.
    static const std::map<std::string, std::array<const char*, 3>> formTexts = {
        {"en",
         {"Thanks, your answers were sent.", "This form is no longer available.",
          "Please check your answers."}},
        {"uk",
         {"Дякуємо, відповіді надіслано.", "Ця форма більше недоступна.",
          "Перевірте, будь ласка, відповіді."}},
        {"de",
         {"Danke, Ihre Angaben wurden gesendet.", "Dieses Formular ist nicht mehr verfügbar.",
          "Bitte prüfen Sie Ihre Angaben."}},
        {"es",
         {"Gracias, tus respuestas se enviaron.", "Este formulario ya no está disponible.",
          "Revisa tus respuestas."}},
    };
    // Same fallback to "en"; indexes 0, 1 and 2 are the submitted, expired and refused texts, in
    // that order.
    const auto& forms = formTexts.contains(locale) ? formTexts.at(locale) : formTexts.at("en");
    values["form.submitted"] = forms[0];
    values["form.expired"] = forms[1];
    values["form.submitFailed"] = forms[2];
    return values;
}

} // namespace

VelmoraWidgetExperience experience(const std::string& locale, VelmoraWidgetColorMode mode,
                                   std::string fontFamily) {
    VelmoraWidgetExperienceInput input;
    // Only the schema version and the locale are set; every other input field keeps its
    // default-constructed value.
    input.schemaVersion = 2;
    input.locale = locale;
    auto experience =
        VelmoraWidgetExperience::resolve(input, VelmoraWidgetPlatform::ios, false, copyFor(locale));
    // Mode and font family are set after resolve, so they replace whatever it chose.
    experience.appearance.mode = mode;
    experience.appearance.typography.fontFamily = std::move(fontFamily);
    return experience;
}

VelmoraWidgetAvailability availability(VelmoraWidgetAvailabilityState state,
                                       std::optional<std::int64_t> expectedReplyMinutes,
                                       VelmoraWidgetReplyExpectationSource source) {
    VelmoraWidgetAvailability a;
    // Availability display is switched on, and the key list has four status keys, four reply keys,
    // four `Sla` reply keys and one unknown reply key: 13 in all.
    a.showAgentAvailability = true;
    a.snapshot.state = state;
    a.snapshot.expectedReplyMinutes = expectedReplyMinutes;
    a.snapshot.expectedReplySource = source;
    a.messageKeys = {"availability.status.teamOnline", "availability.status.aiOnline",
                     "availability.status.busy",       "availability.status.offline",
                     "availability.reply.team",        "availability.reply.ai",
                     "availability.reply.busy",        "availability.reply.offline",
                     "availability.reply.teamSla",     "availability.reply.aiSla",
                     "availability.reply.busySla",     "availability.reply.offlineSla",
                     "availability.reply.unknown"};
    return a;
}

VelmoraMessage message(std::string id, std::string direction, std::optional<std::string> author,
                       std::string text) {
    VelmoraMessage m;
    m.id = std::move(id);
    // Every message shares one conversation id, sent time and "sent" delivery status; only the id,
    // direction, author and text vary.
    m.conversationId = "conv_1";
    m.direction = std::move(direction);
    m.authorKind = std::move(author);
    m.bodyText = std::move(text);
    m.sentAt = "2024-05-01T10:00:00Z";
    m.deliveryStatus = "sent";
    return m;
}

std::string sampleText(const std::string& locale) {
    // Any other locale, "en" included, gets the English text.
    if (locale == "uk")
        return "Ваше замовлення 1001 вже в дорозі. Очікувана доставка — п’ятниця.";
    if (locale == "de")
        return "Ihre Bestellung 1001 ist unterwegs. Voraussichtliche Zustellung: Freitag.";
    if (locale == "es")
        return "Su pedido 1001 está en camino. Entrega prevista: el viernes.";
    return "Your order 1001 is on its way. Expected delivery: Friday.";
}

std::string longRightToLeftText() {
    return "שלום! ההזמנה שלך מספר 1001 נשלחה היום ותגיע תוך שלושה ימי עסקים. "
           "مرحبًا، طلبك رقم ١٠٠١ في الطريق وسيصل خلال ثلاثة أيام عمل. "
           "אם יש לך שאלות נוספות, אנחנו כאן כדי לעזור 🙂";
}

std::string mixedText(std::size_t length) {
    static const std::string pieces[] = {"Hello world ",   "שלום עולם ",
                                         "مرحبا بالعالم ", "👩‍👩‍👧‍👦 ",
                                         "🇺🇦🇩🇪 ",          "e\u0301te\u0301 ",
                                         "👍🏽 ",      "Supercalifragilisticexpialidocious",
                                         "١٢٣٤٥ ",         "\n"};
    std::string text;
    std::size_t i = 0;
    // size() counts UTF-8 bytes, not characters, and whole pieces are appended, so the result can
    // overshoot: mixedText(20) takes "Hello world " (12 bytes) and then the whole Hebrew piece.
    // After the last piece, a line break, the cycle starts again.
    while (text.size() < length)
        text += pieces[i++ % std::size(pieces)];
    return text;
}

std::string manyChoicesStep(int count) {
    static const std::array<const char*, 4> streets = {
        "Harbour Street", "Old Mill Lane", "Station Square, next to the covered market entrance",
        "Riverside"};
    std::string choices;
    // Reserves 60 bytes per choice; this sets only the capacity, never the result.
    choices.reserve(static_cast<std::size_t>(count) * 60);
    for (int i = 0; i < count; ++i) {
        // Streets repeat every four branches, and the number after the street runs from 1 to 97
        // and wraps: i = 2 gives "Branch 3, Station Square, next to the covered market entrance
        // 3", and i = 97 gives "Branch 98, Old Mill Lane 1".
        const std::string label = "Branch " + std::to_string(i + 1) + ", " +
                                  streets[static_cast<std::size_t>(i) % streets.size()] + " " +
                                  std::to_string(i % 97 + 1);
        // A comma comes before every choice but the first. encodeJSON quotes and escapes the
        // label, while the value "branch-i" is written as is. With count 0 the choices array stays
        // empty.
        choices += std::string(i ? "," : "") + R"({"value":"branch-)" + std::to_string(i) +
                   R"(","label":)" + encodeJSON(JSONValue(label)) + "}";
    }
    // The choices go inside a fixed step object whose backStepId is "kind".
    return R"({"procedureId":"book-visit","runId":"wr_1","phase":"collecting",)"
           R"("localizedTitle":"Which branch?","localizedPrompt":"Pick the branch you would )"
           R"(like to visit.","backStepId":"kind","choices":[)" +
           choices + "]}";
}

} // namespace velmora::fixtures
