#include "velmora/ui/procedure_card.hpp"
#include "views/procedures/procedure_calendar_model.hpp"
#include "views/procedures/procedure_card_model.hpp"

#include "fixtures.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace detail;

JSONValue json(std::string_view text) {
    return decodeJSON<JSONValue>(text);
}

std::string availability(std::string_view month = R"("2024-02")",
                         std::string_view dates = R"(["2024-02-29"])",
                         std::string_view revision = "4", std::string_view extra = "") {
    return std::string(R"({"month":)") + std::string(month) +
           R"(,"startDate":"","endDate":"x","earliestDate":"2024-01-01","timeZone":"Europe/Kyiv")" +
           R"(,"availableDates":)" + std::string(dates) + R"(,"procedureRevision":)" +
           std::string(revision) + R"(,"bindingSetRevision":7)" + std::string(extra) + "}";
}

TEST(ProcedureDisplayModelsTest, DateAvailabilityIsAllOrNothing) {
    struct Case {
        const char* name;
        std::string json;
        bool parses;
    };
    const std::vector<Case> cases = {
        {"valid, whatever the other date texts", availability(), true},
        {"empty list of dates", availability(R"("2024-02")", "[]"), true},
        {"duplicates and dates of other months kept",
         availability(R"("2024-02")", R"(["2030-12-01","2030-12-01"])"), true},
        {"revision 4.0 is 4", availability(R"("2024-02")", "[]", "4.0"), true},
        {"revision -0.0 is 0", availability(R"("2024-02")", "[]", "-0.0"), true},
        {"one-digit month", availability(R"("2024-2")"), false},
        {"month with a day", availability(R"("2024-02-01")"), false},
        {"month followed by a newline", availability(R"("2024-02\n")"), false},
        {"non-ASCII digits in the month", availability("\"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-02\""),
         false},
        {"month a number", availability("202402"), false},
        {"a number among the dates", availability(R"("2024-02")", R"(["2024-02-01",3])"), false},
        {"one-digit day", availability(R"("2024-02")", R"(["2024-02-1"])"), false},
        {"dates not an array", availability(R"("2024-02")", R"("2024-02-01")"), false},
        {"revision 4.5", availability(R"("2024-02")", "[]", "4.5"), false},
        {"revision as text", availability(R"("2024-02")", "[]", R"("4")"), false},
        {"revision 2^63 is not converted",
         availability(R"("2024-02")", "[]", "9223372036854775808"), false},
        {"revision 1e300", availability(R"("2024-02")", "[]", "1e300"), false},
        {"revision -2^63 is the smallest",
         availability(R"("2024-02")", "[]", "-9223372036854775808"), true},
        {"revision below -2^63", availability(R"("2024-02")", "[]", "-1e19"), false},
        {"missing binding set revision",
         R"({"month":"2024-02","startDate":"","endDate":"","earliestDate":"","timeZone":"",)"
         R"("availableDates":[],"procedureRevision":1})",
         false},
        {"time zone null",
         availability().replace(availability().find("\"Europe/Kyiv\""), 13, "null"), false},
        {"an array", "[]", false},
    };
    for (const auto& c : cases) {
        const auto parsed = procedureDateAvailabilityFromJSON(json(c.json));
        EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
    }
    const auto parsed = procedureDateAvailabilityFromJSON(json(availability()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->availableDates, std::vector<std::string>{"2024-02-29"});
    EXPECT_EQ(parsed->procedureRevision, 4);
    EXPECT_EQ(parsed->bindingSetRevision, 7);
    EXPECT_EQ(parsed->startDate, "");
    const auto smallest = procedureDateAvailabilityFromJSON(
        json(availability(R"("2024-02")", "[]", "-9223372036854775808")));
    ASSERT_TRUE(smallest);
    EXPECT_EQ(smallest->procedureRevision, std::numeric_limits<std::int64_t>::min());
}

TEST(ProcedureDisplayModelsTest, FieldsRecordsAndPresentationsDropOnlyTheirBadElements) {
    const std::string good =
        R"({"id":"f1","label":"Total","value":"","state":"available","format":"money"})";
    struct FieldCase {
        const char* name;
        std::string json;
        bool parses;
    };
    const std::vector<FieldCase> fields = {
        {"empty value kept", good, true},
        {"empty label", R"({"id":"f","label":"","value":"","state":"available","format":"date"})",
         false},
        {"empty id", R"({"id":"","label":"L","value":"","state":"available","format":"date"})",
         false},
        {"capitalised state",
         R"({"id":"f","label":"L","value":"","state":"Available","format":"date"})", false},
        {"currency as format",
         R"({"id":"f","label":"L","value":"","state":"available","format":"usd"})", false},
        {"value a number",
         R"({"id":"f","label":"L","value":3,"state":"available","format":"number"})", false},
    };
    for (const auto& c : fields)
        EXPECT_EQ(procedureDisplayFieldFromJSON(json(c.json)).has_value(), c.parses) << c.name;

    const std::string bad =
        R"({"id":"f2","label":"","value":"1","state":"available","format":"number"})";
    const std::string second =
        R"({"id":"f3","label":"Qty","value":"2","state":"unavailable","format":"number"})";
    const auto record = procedureDisplayRecordFromJSON(
        json(R"({"id":"r1","title":"Order","subtitle":5,"fields":[)" + good + "," + bad + "," +
             second + "]}"));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->fields.size(), 2u);
    EXPECT_EQ(record->fields[0].id, "f1");
    EXPECT_EQ(record->fields[1].id, "f3");
    EXPECT_FALSE(record->subtitle) << "a subtitle that is not text is left out, the record kept";
    EXPECT_FALSE(procedureDisplayRecordFromJSON(json(R"({"id":"r","title":"T","fields":{}})")));
    EXPECT_FALSE(procedureDisplayRecordFromJSON(json(R"({"id":"r","title":"","fields":[]})")));
    EXPECT_EQ(
        procedureDisplayRecordFromJSON(json(R"({"id":"r","title":"T","subtitle":"","fields":[]})"))
            ->subtitle,
        std::optional<std::string>(""));

    EXPECT_FALSE(procedureDisplayPresentationFromJSON(
        json(R"({"kind":"record_list","completeness":"complete"})")));
    EXPECT_FALSE(procedureDisplayPresentationFromJSON(
        json(R"({"kind":"table","completeness":"complete","records":[]})")));
    EXPECT_FALSE(procedureDisplayPresentationFromJSON(
        json(R"({"kind":"record_list","completeness":"Partial","records":[]})")));
    const auto onlyBad = procedureDisplayPresentationFromJSON(
        json(R"({"kind":"record_detail","completeness":"partial","records":[{"id":""},7]})"));
    ASSERT_TRUE(onlyBad);
    EXPECT_TRUE(onlyBad->records.empty());
}

TEST(ProcedureDisplayModelsTest, ConfirmationDetailTextsComeFromTheServiceElseTheCatalogue) {
    struct Case {
        const char* name;
        std::string json;
        std::string locale;
        bool parses;
        std::optional<std::string> label;
        std::optional<std::string> valueLabel;
        bool presentation;
    };
    const std::vector<Case> cases = {
        {"sent label wins, even empty",
         R"({"labelKey":"procedure.action.confirm","localizedLabel":"","value":"v"})", "en", true,
         "", std::nullopt, false},
        {"a label that is not text falls back on the catalogue",
         R"({"labelKey":"procedure.action.confirm","localizedLabel":4,"value":"v"})", "de", true,
         "Bestätigen", std::nullopt, false},
        {"label key unknown: no label", R"({"labelKey":"procedure.visit.when","value":"v"})", "en",
         true, std::nullopt, std::nullopt, false},
        {"locale the catalogue lacks", R"({"labelKey":"procedure.action.confirm","value":"v"})",
         "fr", true, std::nullopt, std::nullopt, false},
        {"value label from its key",
         R"({"labelKey":"x","localizedLabel":"When","value":"v","valueLabelKey":"status.working"})",
         "uk", true, "When", "Опрацьовуємо…", false},
        {"sent value label wins",
         R"({"labelKey":"x","localizedLabel":"When","value":"v","valueLabelKey":"status.working",)"
         R"("localizedValueLabel":"Soon"})",
         "es", true, "When", "Soon", false},
        {"no value label key: none", R"({"labelKey":"x","localizedLabel":"L","value":"v"})", "en",
         true, "L", std::nullopt, false},
        {"invalid presentation dropped, detail kept",
         R"({"labelKey":"x","localizedLabel":"L","value":"v","presentation":"records"})", "en",
         true, "L", std::nullopt, false},
        {"valid presentation",
         R"({"labelKey":"x","localizedLabel":"L","value":"v","presentation":)"
         R"({"kind":"record_list","completeness":"complete","records":[]}})",
         "en", true, "L", std::nullopt, true},
        {"no value", R"({"labelKey":"x","localizedLabel":"L"})", "en", false, std::nullopt,
         std::nullopt, false},
        {"label key a number", R"({"labelKey":1,"value":"v"})", "en", false, std::nullopt,
         std::nullopt, false},
        // Keys are texts: "labelKey" written with the Kelvin sign is the same key, and the later
        // of the two members stands under its own spelling.
        {"a key's other spelling stands last",
         R"({"labelKey":1,"localizedLabel":"L","value":"v","label\u212Aey":"y"})", "en", true, "L",
         std::nullopt, false},
        {"a key's other spelling before it",
         R"({"label\u212Aey":1,"localizedLabel":"L","value":"v","labelKey":"y"})", "en", true, "L",
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto detail = procedureConfirmationDetailFromJSON(json(c.json), c.locale, 3);
        ASSERT_EQ(detail.has_value(), c.parses) << c.name;
        if (!detail)
            continue;
        EXPECT_EQ(detail->localizedLabel, c.label) << c.name;
        EXPECT_EQ(detail->localizedValueLabel, c.valueLabel) << c.name;
        EXPECT_EQ(detail->presentation.has_value(), c.presentation) << c.name;
        EXPECT_EQ(detail->id(), detail->labelKey);
    }
}

TEST(ProcedureDisplayModelsTest, QuickActionsNeedAProcedureIdentifierAndMayLackATitle) {
    struct Case {
        std::string procedureId;
        bool parses;
    };
    const std::vector<Case> ids = {
        {"book-visit", true},
        {"a", true},
        {"a" + std::string(127, '9'), true},
        {"a" + std::string(128, 'b'), false},
        {"r.v_2-X", true},
        {"Book", false},
        {"1book", false},
        {"book visit", false},
        {"book\n", false},
        {"", false},
        {"b\xc3\xa9", false},
    };
    for (const auto& c : ids) {
        JSONValue::Object object{{"procedureId", c.procedureId}, {"localizedTitle", "T"}};
        EXPECT_EQ(procedureQuickActionFromJSON(JSONValue(object), "en").has_value(), c.parses)
            << c.procedureId;
    }
    struct TitleCase {
        const char* name;
        std::string json;
        std::string locale;
        std::string title;
    };
    const std::vector<TitleCase> titles = {
        {"sent", R"({"procedureId":"p","localizedTitle":"Book","titleKey":"status.working"})", "en",
         "Book"},
        {"sent empty wins",
         R"({"procedureId":"p","localizedTitle":"","titleKey":"status.working"})", "en", ""},
        {"from the catalogue", R"({"procedureId":"p","titleKey":"status.working"})", "de",
         "Wird bearbeitet …"},
        {"key unknown", R"({"procedureId":"p","titleKey":"procedure.nothing"})", "en", ""},
        {"nothing", R"({"procedureId":"p"})", "en", ""},
    };
    for (const auto& c : titles) {
        const auto action = procedureQuickActionFromJSON(json(c.json), c.locale);
        ASSERT_TRUE(action) << c.name;
        EXPECT_EQ(action->title, c.title) << c.name;
    }
    EXPECT_FALSE(procedureQuickActionFromJSON(json(R"({"procedureId":3})"), "en"));

    // The transcript leaves out refused and untitled actions; duplicates stay.
    const auto shown = shownQuickActions(
        {json(R"({"procedureId":"a","localizedTitle":"A"})"), json(R"({"procedureId":"b"})"),
         json(R"({"procedureId":"C","localizedTitle":"C"})"),
         json(R"({"procedureId":"a","titleKey":"status.working"})")},
        "es");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "A");
    EXPECT_EQ(shown[1].title, "Procesando…");
    EXPECT_EQ(shown[0].id(), shown[1].id());
}

std::string card(std::string_view members) {
    return std::string(R"({"procedureId":"book-visit","runId":"wr_1")") + std::string(members) +
           "}";
}

TEST(ProcedureCardJSONTest, OnlyTheTwoIdentifiersAreRequired) {
    EXPECT_FALSE(procedureCardFromJSON(json("{}")));
    EXPECT_FALSE(procedureCardFromJSON(json("[]")));
    EXPECT_FALSE(procedureCardFromJSON(json(R"({"procedureId":"p","runId":""})")));
    EXPECT_FALSE(procedureCardFromJSON(json(R"({"procedureId":"p","runId":5})")));
    EXPECT_FALSE(procedureCardFromJSON(json(R"({"runId":"r"})")));
    const auto bare = procedureCardFromJSON(json(card("")));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->phase, "unknown");
    EXPECT_EQ(bare->title, "");
    EXPECT_EQ(bare->runUpdatedAt, "");
    EXPECT_FALSE(bare->locale);
    EXPECT_FALSE(bare->calendarMode || bare->calendarAvailabilityLoaded);
    EXPECT_TRUE(bare->choices.empty() && bare->summary.empty() &&
                bare->confirmationDetails.empty());

    // Every malformed member takes its fallback without refusing the card.
    const auto messy = procedureCardFromJSON(json(card(
        R"(,"procedureRevision":2.5,"phase":7,"calendarMode":"true","dateAvailability":{"month":1},)"
        R"("summary":{"a":"x","b":1,"c":null},"confirmationDetails":{"labelKey":"x","value":"v"},)"
        R"("choices":"none","quoteTotal":12.5,"locale":null)")));
    ASSERT_TRUE(messy);
    EXPECT_FALSE(messy->procedureRevision);
    EXPECT_EQ(messy->phase, "unknown");
    EXPECT_FALSE(messy->calendarMode);
    EXPECT_FALSE(messy->dateAvailability);
    EXPECT_EQ(messy->summary, (std::map<std::string, std::string>{{"a", "x"}}));
    EXPECT_TRUE(messy->confirmationDetails.empty());
    EXPECT_TRUE(messy->choices.empty());
    EXPECT_FALSE(messy->quoteTotal);
    EXPECT_FALSE(messy->locale);

    struct RevisionCase {
        const char* json;
        std::optional<std::int64_t> revision;
    };
    for (const auto& c : std::vector<RevisionCase>{{"2.0", 2},
                                                   {"2.5", std::nullopt},
                                                   {R"("2")", std::nullopt},
                                                   {"9223372036854775807", std::nullopt},
                                                   {"9.3e18", std::nullopt},
                                                   {"-9.2e18", -9200000000000000000},
                                                   {"-1e300", std::nullopt}}) {
        const auto parsed =
            procedureCardFromJSON(json(card(std::string(R"(,"procedureRevision":)") + c.json)));
        ASSERT_TRUE(parsed) << c.json;
        EXPECT_EQ(parsed->procedureRevision, c.revision) << c.json;
    }
}

TEST(ProcedureCardJSONTest, TextsResolveInTheCardsLocale) {
    struct Case {
        const char* name;
        std::string members;
        std::string title;
        std::string prompt;
    };
    const std::vector<Case> cases = {
        {"en by default", R"(,"titleKey":"procedure.action.confirm")", "Confirm", ""},
        {"uk",
         R"(,"locale":"uk","titleKey":"procedure.action.confirm","promptKey":"status.working")",
         "Підтвердити", "Опрацьовуємо…"},
        {"de", R"(,"locale":"de","titleKey":"procedure.action.confirm")", "Bestätigen", ""},
        {"es", R"(,"locale":"es","promptKey":"procedure.action.loading_availability")", "",
         "Cargando fechas disponibles…"},
        {"an empty locale is looked up as it is",
         R"(,"locale":"","titleKey":"procedure.action.confirm")", "", ""},
        {"sent empty title wins", R"(,"localizedTitle":"","titleKey":"procedure.action.confirm")",
         "", ""},
        {"a title that is not text falls back",
         R"(,"localizedTitle":3,"titleKey":"procedure.action.confirm")", "Confirm", ""},
        {"unknown key", R"(,"titleKey":"procedure.visit.title")", "", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = procedureCardFromJSON(json(card(c.members)));
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->title, c.title) << c.name;
        EXPECT_EQ(parsed->prompt, c.prompt) << c.name;
    }
    EXPECT_EQ(procedureCardFromJSON(json(card(R"(,"locale":"")")))->locale,
              std::optional<std::string>(""));

    // Choices: value and label; value only; label only; a bare string; an empty value with a
    // label; an empty sent label beside a label; a label key in the card's locale.
    const auto choices = procedureCardFromJSON(json(card(
        R"(,"locale":"de","choices":[{"value":"a","label":"A"},{"value":"b"},{"label":"C"},"d",)"
        R"({"value":"","label":"Empty"},{"value":"f","localizedLabel":"","label":"F"},)"
        R"({"value":"g","localizedLabel":1,"label":2,"labelKey":"procedure.action.confirm"},)"
        R"({"value":"h","labelKey":"procedure.none"}])")));
    ASSERT_TRUE(choices);
    const std::vector<VelmoraProcedureCard::Choice> expected = {
        {"a", "A"}, {"", "Empty"}, {"g", "Bestätigen"}};
    EXPECT_EQ(choices->choices, expected);

    // Confirmation details look up in the card's locale with its revision.
    const auto details = procedureCardFromJSON(
        json(card(R"(,"locale":"uk","procedureRevision":1,"confirmationDetails":[)"
                  R"({"labelKey":"procedure.action.confirm","value":"v"},{"labelKey":"x"}])")));
    ASSERT_EQ(details->confirmationDetails.size(), 1u);
    EXPECT_EQ(details->confirmationDetails[0].localizedLabel,
              std::optional<std::string>("Підтвердити"));
}

TEST(ProcedureCardJSONTest, ACheckoutAddressIsHttpsAsWrittenWithAHostAndNoCredentials) {
    struct Case {
        JSONValue address;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"https://pay.example.com/c/1?x=2", true},
        {"https://pay.example.com", true},
        {"http://pay.example.com/c/1", false},
        {"HTTPS://pay.example.com/c/1", false},
        {"Https://pay.example.com/c/1", false},
        {"https://user@pay.example.com/", false},
        {"https://user:secret@pay.example.com/", false},
        {"https://:secret@pay.example.com/", false},
        {"https:foo", false},
        {"https:///path", false},
        {"https://pay example.com/", false},
        {"pay.example.com", false},
        {"", false},
        {5, false},
    };
    for (const auto& c : cases) {
        JSONValue::Object object{
            {"procedureId", "p"}, {"runId", "r"}, {"hostedCheckoutUrl", c.address}};
        const auto parsed = procedureCardFromJSON(JSONValue(object));
        ASSERT_TRUE(parsed) << encodeJSON(c.address);
        EXPECT_EQ(parsed->hostedCheckoutURL.has_value(), c.kept) << encodeJSON(c.address);
    }
}

// The card as the views draw it.

struct CardViewModelTest : ::testing::Test {
    VelmoraWidgetExperience experience = fixtures::experience("en");
    PanelContext context{experience, false, false, 1};

    VelmoraProcedureCard parse(std::string_view members) {
        return *procedureCardFromJSON(json(card(members)));
    }
};

TEST_F(CardViewModelTest, ButtonsSendTheirActionsAndStopWhileOneRuns) {
    struct Case {
        const char* name;
        std::string members;
        std::vector<std::string> choices;
        std::optional<ProcedureActionCall> back;
        std::optional<ProcedureActionCall> confirm;
        std::optional<ProcedureActionCall> decline;
    };
    const std::vector<Case> cases = {
        {"choices",
         R"(,"choices":[{"value":"am","label":"Morning"},{"value":"pm","label":"Noon"}])",
         {"velmora.widget.procedure.choice.am", "velmora.widget.procedure.choice.pm"},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"calendar replaces choices",
         R"(,"calendarMode":true,"choices":[{"value":"am","label":"Morning"}])",
         {},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"an empty back step still goes back",
         R"(,"backStepId":"")",
         {},
         ProcedureActionCall{"back", ""},
         std::nullopt,
         std::nullopt},
        {"awaiting approval without proposal",
         R"(,"phase":"awaiting_approval")",
         {},
         std::nullopt,
         ProcedureActionCall{"confirm", "confirm"},
         ProcedureActionCall{"decline", "decline"}},
        {"awaiting confirmation with proposal",
         R"(,"phase":"awaiting_confirmation","proposalId":"cp_1","backStepId":"when")",
         {},
         ProcedureActionCall{"back", "when"},
         ProcedureActionCall{"confirm", "cp_1"},
         ProcedureActionCall{"decline", "cp_1"}},
        {"phase in other letter case",
         R"(,"phase":"Awaiting_Confirmation")",
         {},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto model = procedureCardModel(parse(c.members), false, context);
        std::vector<std::string> ids;
        for (const auto& choice : model.choices) {
            ids.push_back(choice.identifier);
            EXPECT_EQ(choice.call.action, "select");
        }
        EXPECT_EQ(ids, c.choices) << c.name;
        EXPECT_EQ(model.back ? std::optional(model.back->call) : std::nullopt, c.back) << c.name;
        EXPECT_EQ(model.confirm ? std::optional(model.confirm->call) : std::nullopt, c.confirm)
            << c.name;
        EXPECT_EQ(model.decline ? std::optional(model.decline->call) : std::nullopt, c.decline)
            << c.name;
        EXPECT_FALSE(model.busy) << c.name;
    }

    const auto busy = procedureCardModel(
        parse(
            R"(,"locale":"uk","phase":"awaiting_confirmation","backStepId":"b",)"
            R"("hostedCheckoutUrl":"https://pay.example.com/","choices":[{"value":"a","label":"A"}])"),
        true, context);
    ASSERT_TRUE(busy.busy);
    EXPECT_EQ(busy.busy->text, "Опрацьовуємо…") << "the procedure catalogue, not the copy";
    EXPECT_EQ(busy.busy->objectName, "velmora.widget.loading");
    for (const auto* button : {&busy.choices[0], &*busy.back, &*busy.confirm, &*busy.decline})
        EXPECT_FALSE(button->enabled) << button->title;
    EXPECT_TRUE(busy.checkout) << "the link stays";
    EXPECT_EQ(busy.confirm->title, "Підтвердити");
    EXPECT_EQ(busy.decline->title, busy.back->title) << "the decline button reads as back";
    EXPECT_EQ(busy.decline->title, context.copy("action.back"));
}

TEST_F(CardViewModelTest, ExpiryNoteFallsBackOnTheFailureText) {
    auto values = experience.copy.values();
    values["form.expired"] = "This step has expired";
    values["status.failed"] = "Something went wrong";
    // A table as decoded, without the completeness check, may lack the key.
    const auto copyOf = [](const std::map<std::string, std::string>& texts) {
        JSONValue::Object entries;
        for (const auto& [key, text] : texts)
            entries.emplace(key, text);
        return decodeJSON<VelmoraWidgetCopy>(
            encodeJSON(JSONValue(JSONValue::Object{{"values", JSONValue(entries)}})));
    };
    auto withExpired = experience;
    withExpired.copy = copyOf(values);
    values.erase("form.expired");
    auto withoutExpired = experience;
    withoutExpired.copy = copyOf(values);
    const auto card = parse(R"(,"phase":"expired","hostedCheckoutUrl":"https://pay.example.com/")");
    const auto model = procedureCardModel(card, false, PanelContext{withExpired, false, false, 1});
    EXPECT_EQ(model.expiryNote, std::optional<std::string>("This step has expired"));
    EXPECT_TRUE(model.checkout) << "an expired step keeps its checkout link";
    const auto fallback =
        procedureCardModel(card, false, PanelContext{withoutExpired, false, false, 1});
    EXPECT_EQ(fallback.expiryNote, std::optional<std::string>("Something went wrong"));
    EXPECT_FALSE(procedureCardModel(parse(R"(,"phase":"Expired")"), false, context).expiryNote);
}

TEST_F(CardViewModelTest, StylesFollowThePaletteAndAtLeastOnePointOfBorder) {
    struct Case {
        double borderWidthPx;
        double drawn;
    };
    for (const auto& c : std::vector<Case>{{0.5, 1}, {0, 1}, {2, 2}}) {
        auto design = experience;
        design.appearance.borderWidthPx = c.borderWidthPx;
        design.appearance.light.link = "#0a6b2e";
        design.appearance.dark.link = "#9ee6b8";
        for (const bool dark : {false, true}) {
            const PanelContext ctx{design, dark, false, 1};
            const auto model = procedureCardModel(
                parse(R"(,"phase":"awaiting_approval","choices":[{"value":"a","label":"A"}])"),
                false, ctx);
            EXPECT_EQ(model.borderWidth, c.drawn);
            const auto& choice = std::get<ChoiceButtonStyle>(model.choices[0].style);
            EXPECT_EQ(choice.borderWidth, c.drawn);
            EXPECT_EQ(choice.accent, ctx.color(&VelmoraWidgetPalette::accent));
            const auto& primary = std::get<PrimaryButtonStyle>(model.confirm->style);
            EXPECT_EQ(primary.foreground, ctx.color(&VelmoraWidgetPalette::onAccent));
            const auto& secondary = std::get<SecondaryButtonStyle>(model.decline->style);
            EXPECT_EQ(secondary.background, ctx.color(&VelmoraWidgetPalette::raisedSurface));
            EXPECT_EQ(secondary.border, ctx.color(&VelmoraWidgetPalette::border).withOpacity(0.65));
            EXPECT_EQ(model.background, ctx.color(&VelmoraWidgetPalette::raisedSurface));
            // The checkout link in the accent, as a platform link: the palette's link colour
            // is not drawn.
            EXPECT_EQ(model.link, ctx.color(&VelmoraWidgetPalette::accent));

            const auto quick = procedureQuickActionsModel({{"p", "P"}}, false, ctx);
            EXPECT_EQ(quick.style.borderWidth, c.drawn);
            EXPECT_EQ(quick.style.foreground, ctx.color(&VelmoraWidgetPalette::text));
        }
    }
}

TEST(ProcedureDetailsModelTest, OnlyLabelledDetailsAndAvailableFieldsShow) {
    const auto parsed = procedureCardFromJSON(json(card(
        R"(,"confirmationDetails":[)"
        R"({"labelKey":"hidden","value":"v","presentation":{"kind":"record_list",)"
        R"("completeness":"complete","records":[{"id":"r","title":"T","fields":[]}]}},)"
        R"({"labelKey":"a","localizedLabel":"Visit","localizedValueLabel":"","value":"Monday"},)"
        R"({"labelKey":"b","localizedLabel":"Note","value":""},)"
        R"({"labelKey":"c","localizedLabel":"Order","value":"#1","presentation":)"
        R"({"kind":"record_detail","completeness":"partial","records":[)"
        R"({"id":"r1","title":"Notebook","subtitle":"","fields":[)"
        R"({"id":"p","label":"Price","value":"$12.00","state":"available","format":"money"},)"
        R"({"id":"q","label":"Qty","value":"2","state":"unavailable","format":"number"},)"
        R"({"id":"s","label":"Status","value":"paid","state":"available","format":"status"}]},)"
        R"({"id":"r2","title":"Pen","subtitle":"blue","fields":[)"
        R"({"id":"q","label":"Qty","value":"1","state":"unavailable","format":"number"}]}]}}])")));
    ASSERT_TRUE(parsed);
    const std::vector<ProcedureDetailModel> expected = {
        {"Visit", "Monday", {}},
        {"Note", std::nullopt, {}},
        {"Order",
         "#1",
         {{"Notebook", std::nullopt, {"Price: $12.00", "Status: paid"}}, {"Pen", "blue", {}}}},
    };
    EXPECT_EQ(procedureDetailsModel(parsed->confirmationDetails), expected);
    EXPECT_TRUE(procedureDetailsModel({}).empty());
}

TEST(ProcedureQuickActionsModelTest, BusyWhileAnActionRuns) {
    auto experience = fixtures::experience("en");
    experience.locale = "de";
    const PanelContext context{experience, false, true, 1};
    const std::vector<VelmoraProcedureQuickAction> actions = {{"book", "Book"}, {"book", "Again"}};
    const auto idle = procedureQuickActionsModel(actions, false, context);
    EXPECT_TRUE(idle.enabled);
    EXPECT_FALSE(idle.busy);
    ASSERT_EQ(idle.buttons.size(), 2u);
    EXPECT_EQ(idle.buttons[0].identifier, "velmora.widget.procedure.quick-action.book");
    EXPECT_EQ(idle.buttons[1].identifier, idle.buttons[0].identifier);
    const auto busy = procedureQuickActionsModel(actions, true, context);
    EXPECT_FALSE(busy.enabled);
    ASSERT_TRUE(busy.busy);
    EXPECT_EQ(busy.busy->text, "Wird bearbeitet …");
    EXPECT_TRUE(busy.busy->showsText) << "reduced motion shows the text";
}

// The calendar.

TavrinDateValue day(std::string_view iso) {
    return *TavrinDateValue::fromISO(iso);
}

std::vector<std::string> enabledDays(const ProcedureCalendarModel& model) {
    std::vector<std::string> out;
    for (const auto& week : model.weeks)
        for (const auto& cell : week)
            if (cell.enabled)
                out.push_back(cell.date->iso());
    return out;
}

VelmoraProcedureCard calendarCard(std::string_view month, std::string_view dates, bool loaded,
                                  std::string_view extra = "") {
    std::string members = R"(,"calendarMode":true)";
    if (!month.empty())
        members += R"(,"dateAvailability":)" +
                   availability(std::string("\"") + std::string(month) + "\"", dates);
    if (loaded)
        members += R"(,"calendarAvailabilityLoaded":true)";
    members += extra;
    return *procedureCardFromJSON(json(card(members)));
}

TEST(ProcedureCalendarModelTest, OnlyListedDaysOfTheLoadedMonthArePickable) {
    struct Case {
        const char* name;
        VelmoraProcedureCard card;
        TavrinDateValue visible;
        bool inFlight;
        std::vector<std::string> enabled;
    };
    const std::vector<Case> cases = {
        {"leap day and a day of the next month shown in the grid",
         calendarCard("2024-02", R"(["2024-02-29","2024-03-02","2024-02-30","2024-04-01"])", true),
         day("2024-02-01"),
         false,
         {"2024-02-29", "2024-03-02"}},
        {"not loaded",
         calendarCard("2024-02", R"(["2024-02-29"])", false),
         day("2024-02-01"),
         false,
         {}},
        {"paged to another month",
         calendarCard("2024-02", R"(["2024-02-29"])", true),
         day("2024-03-01"),
         false,
         {}},
        {"busy", calendarCard("2024-02", R"(["2024-02-29"])", true), day("2024-02-01"), true, {}},
        {"a leading day of the previous month",
         calendarCard("2024-05", R"(["2024-04-30","2024-05-31"])", true),
         day("2024-05-01"),
         false,
         {"2024-04-30", "2024-05-31"}},
        {"no availability", calendarCard("", "", true), day("2024-02-01"), false, {}},
    };
    for (const auto& c : cases) {
        const auto model =
            procedureCalendarModel(c.card, c.visible, c.inFlight, false, 1, std::nullopt);
        EXPECT_EQ(enabledDays(model), c.enabled) << c.name;
        EXPECT_EQ(model.monthButtonsEnabled, !c.inFlight) << c.name;
    }
    const auto model = procedureCalendarModel(cases[0].card, day("2024-02-01"), false, false, 1,
                                              day("2024-02-10"));
    EXPECT_EQ(model.weeks.front().front().identifier, "velmora.widget.procedure.date.2024-01-29");
    EXPECT_EQ(model.weeks.size(), 5u);
    EXPECT_EQ(model.title, "February 2024");
    EXPECT_EQ(model.previousLabel, "Previous month");
}

TEST(ProcedureCalendarModelTest, OpensOnTheAvailabilityMonthWhateverTheTimeZone) {
    const auto fallback = day("2026-12-01");
    EXPECT_EQ(procedureCalendarMonth(calendarCard("2024-02", "[]", false), fallback),
              day("2024-02-01"));
    EXPECT_EQ(procedureCalendarMonth(calendarCard("2024-13", "[]", false), fallback), fallback);
    EXPECT_EQ(procedureCalendarMonth(calendarCard("", "", false), fallback), fallback);
    // A zone far from the device's does not move a day: dates are plain calendar days.
    const auto tonga = *procedureCardFromJSON(
        json(card(R"(,"calendarMode":true,"calendarAvailabilityLoaded":true,"dateAvailability":)" +
                  availability(R"("2024-12")", R"(["2024-12-31"])")
                      .replace(availability().find("Europe/Kyiv"), 11, "Pacific/Tongatapu"))));
    EXPECT_EQ(enabledDays(
                  procedureCalendarModel(tonga, day("2024-12-01"), false, false, 1, std::nullopt)),
              std::vector<std::string>{"2024-12-31"});
}

TEST(ProcedureCalendarModelTest, StatusLineShowsLoadingOrTheStatusMessage) {
    struct Case {
        const char* name;
        std::string statusCode;
        bool loaded;
        bool inFlight;
        bool loading;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unavailable", "action_availability_unavailable", true, false, false,
         "Date selection is not available right now."},
        {"month without dates", "action_month_no_availability", true, false, false,
         "No dates are available this month. Try another month."},
        {"no dates", "action_no_availability", false, false, false, "No dates are available."},
        {"other code", "action_failed", true, false, false, ""},
        {"busy and not loaded: loading wins", "action_no_availability", false, true, true, ""},
        {"busy and loaded: the message stays", "action_no_availability", true, true, false,
         "No dates are available."},
    };
    for (const auto& c : cases) {
        const auto cardValue =
            calendarCard("2024-02", "[]", c.loaded, R"(,"statusCode":")" + c.statusCode + "\"");
        const auto model = procedureCalendarModel(cardValue, day("2024-02-01"), c.inFlight, false,
                                                  1, std::nullopt);
        EXPECT_EQ(model.loading.has_value(), c.loading) << c.name;
        EXPECT_EQ(model.statusMessage, c.message) << c.name;
        if (model.loading)
            EXPECT_EQ(model.loading->text, "Loading available dates…");
    }
}

TEST(ProcedureCalendarModelTest, ADroppedRequestIsAskedAgainOnlyWhileItsMonthIsShownAndNotLoaded) {
    const auto notLoaded = calendarCard("2024-02", "[]", false);
    const auto loaded = calendarCard("2024-03", R"(["2024-03-04"])", true);
    struct Case {
        const char* name;
        bool dropped;
        VelmoraProcedureCard card;
        TavrinDateValue visible;
        bool again;
    };
    const std::vector<Case> cases = {
        {"dropped, still shown, not loaded", true, notLoaded, day("2024-03-01"), true},
        {"taken by the controller", false, notLoaded, day("2024-03-01"), false},
        {"dropped, but loaded meanwhile", true, loaded, day("2024-03-01"), false},
        {"dropped, another month shown now", true, notLoaded, day("2024-04-01"), false},
    };
    for (const auto& c : cases) {
        ProcedureAvailabilityRetry retry;
        retry.asked(day("2024-03-01"), c.dropped);
        EXPECT_EQ(retry.askAgainAfterAction(c.card, c.visible), c.again) << c.name;
        EXPECT_FALSE(retry.askAgainAfterAction(c.card, c.visible)) << c.name << ": asked once";
    }

    // Taken, then cut short by a close or the background before its answer: as if dropped. One
    // that ended first (answered, or failed) is not asked again, whatever its answer brought.
    for (const bool answered : {false, true}) {
        ProcedureAvailabilityRetry retry;
        retry.asked(day("2024-03-01"), false);
        if (answered)
            retry.ended();
        retry.cutShort();
        EXPECT_EQ(retry.askAgainAfterAction(notLoaded, day("2024-03-01")), !answered);
    }
}

} // namespace
} // namespace velmora
