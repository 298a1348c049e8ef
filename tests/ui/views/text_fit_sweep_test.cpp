// Every text of every content view and screen, as people write them (long, over several lines),
// at every panel width from 240 to 440 points, at text scales 1 and 1.3, in both writing
// directions and both colour schemes: the panel takes the width it is given, no text is cut, cut
// mid-glyph or drawn over another, no word breaks inside where the smallest type would keep it
// whole, none ends in an ellipsis unless it is one of the few the panel bounds (or a label elided
// whole in its tooltip), none is drawn below the smallest type, and texts that stand together are
// drawn at one size. Whatever class
// paints a text, its glyphs are recorded as they are painted and checked against the room its
// widget has (see text_fit_checks.hpp), so a new view or label is checked without being named here.
#include "fixtures.hpp"
#include "panel_scene.hpp"
#include "platform/qt_child.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/row_service_fakes.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/text_fit_checks.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "velmora/ui/procedure_card.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_draft_store.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/panel/widget_view_access.hpp"
#include "views/procedures/procedure_card_view.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/transcript/message_row.hpp"
#include "widget_service.hpp"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using namespace detail;
namespace json = boost::json;

/// Texts as people write them: long sentences, and lines the writer broke.
const std::string kLongLabel = "Please call my mobile phone number before the courier arrives "
                               "at the door, and leave the parcel with a neighbour otherwise";
const std::string kTwoLines = "Call me before the courier arrives at the door\n"
                              "(weekdays only, not on public holidays)";
const std::string kQuestion =
    "I ordered a replacement charger for my laptop two weeks ago and the tracking page still "
    "says the parcel is waiting at the sorting centre;\ncan you tell me whether it was lost?";

/// A form with a field of every kind, each named and offering texts as above.
std::string longForm() {
    json::object form{{"requestId", "fr_long"},
                      {"name", "Delivery details\nStep 2 of 3"},
                      {"submitLabel", "Save the delivery details\nand continue"},
                      {"status", "pending"}};
    json::array fields;
    const auto field = [&](const char* id, const char* type, const std::string& name,
                           json::array options = {}) {
        json::object f{{"id", id}, {"name", name}, {"type", type}, {"required", true}};
        if (!options.empty())
            f["options"] = std::move(options);
        fields.push_back(std::move(f));
    };
    field("name", "text", kTwoLines);
    field("call", "boolean", kTwoLines);
    field("slot", "select", kLongLabel, {"Afternoon (12:00-17:00, weekdays only)", "Morning"});
    field("extras", "multi_select", kTwoLines, {json::string(kLongLabel), json::string(kTwoLines)});
    field("day", "date", kLongLabel);
    form["fields"] = std::move(fields);
    return json::serialize(form);
}

const char* kOrderDetail = R"({"kind":"order_detail","detail":{
  "source":{"storeDisplayName":"Harbour Shop Outlet - Nordic warehouse and returns"},
  "order":{"reference":"o1","displayNumber":"#1001-2024-NORDIC-WAREHOUSE","createdAt":"2024-03-05T10:15:00Z",
   "cancelledAt":"2024-03-06T09:00:00Z","total":{"amount":"1112.50","currencyCode":"EUR"},
   "financialStatus":"partially_refunded","fulfillmentStatus":"partial"},
  "lineItemsAvailability":"available","lineItems":[
   {"reference":"l1","title":"Linen shirt with a rather long product title that wraps","variantTitle":"M / Sand",
    "quantity":2,"totalPrice":{"amount":"90.00","currencyCode":"EUR"}}],
  "trackingAvailability":"available","tracking":[
   {"carrier":"Nordpost Express International","trackingNumber":"NP123456789012345"},{}]}})";

std::string choiceStep() {
    json::object step{{"procedureId", "book-visit"},
                      {"runId", "wr_1"},
                      {"stepId", "kind"},
                      {"phase", "collecting"},
                      {"localizedTitle", kQuestion},
                      {"localizedPrompt", kTwoLines},
                      {"hostedCheckoutUrl", "https://example.com/pay"}};
    step["choices"] = json::array{json::object{{"value", "a"}, {"label", kLongLabel}},
                                  json::object{{"value", "b"}, {"label", kTwoLines}}};
    return json::serialize(step);
}

std::string calendarStep() {
    return R"({"procedureId":"book-visit","runId":"wr_1","stepId":"when","phase":"collecting",)"
           R"("locale":"de",)"
           R"("localizedTitle":"When would suit you best for the visit of our technician?",)"
           R"("calendarMode":true,"calendarAvailabilityLoaded":true,"dateAvailability":{)"
           R"("month":"2026-01","startDate":"","endDate":"","earliestDate":"","timeZone":"UTC",)"
           R"("availableDates":["2026-01-20"],"procedureRevision":1,"bindingSetRevision":1}})";
}

/// One look of the panel: scale, scheme and direction.
struct Look {
    double scale;
    bool dark;
    Qt::LayoutDirection direction;
    std::string name() const {
        return "scale " + std::to_string(scale) + (dark ? ", dark" : ", light") +
               (direction == Qt::RightToLeft ? ", right to left" : "");
    }
};

std::vector<Look> everyLook() {
    std::vector<Look> looks;
    for (const double scale : {1.0, 1.3})
        for (const bool dark : {false, true})
            for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft})
                looks.push_back({scale, dark, direction});
    return looks;
}

/// The widths a panel is shown at.
std::vector<int> everyWidth() {
    std::vector<int> widths;
    for (int width = 240; width <= 440; width += 20)
        widths.push_back(width);
    return widths;
}

/// Checks `root` as shown now; returns whether it is clean.
bool expectWhole(
    QWidget& root, const std::string& where,
    const std::function<bool(const QWidget&)>& cutAllowed = testing::shownInPartByDesign) {
    const auto faults = testing::textFaults(root, cutAllowed);
    for (const auto& fault : faults)
        ADD_FAILURE() << where << ": " << fault.where << ": " << fault.what;
    return faults.empty();
}

/// Content views in a bubble's column, each as a transcript row holds it.
class ContentViews {
public:
    ContentViews(const std::shared_ptr<VelmoraWidgetController>& controller, const Look& look)
        : experience_(fixtures::experience("en")),
          settings_(std::make_shared<VelmoraFixedPlatformSettings>(VelmoraPlatformSettingsValues{
              .colorScheme = look.dark ? VelmoraColorScheme::dark : VelmoraColorScheme::light,
              .textScale = look.scale})) {
        host_.setLayoutDirection(look.direction);
        auto* column = makeQtChild<QVBoxLayout>(&host_);
        column->setContentsMargins(0, 0, 0, 0);

        auto form = fixtures::message("f1", "inbound", "ai", kQuestion);
        form.conversationForm = decodeJSON<JSONValue>(longForm());
        auto commerce = fixtures::message("c1", "inbound", "ai", kTwoLines);
        commerce.commerceResult = decodeJSON<JSONValue>(kOrderDetail);
        auto own = fixtures::message("o1", "outbound", "customer", kTwoLines);
        own.attachments = std::vector<VelmoraAttachment>{
            {.id = "a1", .fileName = kLongLabel + ".pdf", .downloadUrl = "https://x/a1"},
            {.id = "a2", .fileName = "f2.txt"}};
        // A date field in Ukrainian, whose month names and weekday names are long.
        auto date = fixtures::message("d1", "inbound", "ai", kTwoLines);
        date.conversationForm = decodeJSON<JSONValue>(
            R"({"requestId":"fr_day","name":"","submitLabel":"Book","status":"pending",)"
            R"("fields":[{"id":"day","name":"Day","type":"date","value":"2026-11-10"}]})");
        const std::pair<VelmoraMessage, const char*> rows[] = {
            {form, "en"}, {commerce, "en"}, {own, "en"}, {date, "uk"}};
        for (const auto& [message, locale] : rows)
            column->addWidget(makeQtChild<MessageRowView>(
                message, experience_.appearance, experience_.copy, attachments_, locale, false,
                settings_, nullptr, std::make_shared<testing::IdleForms>()));
        for (const auto& step : {choiceStep(), calendarStep()})
            column->addWidget(
                makeQtChild<ProcedureCardView>(*procedureCardFromJSON(decodeJSON<JSONValue>(step)),
                                               ProcedureViewContext{.controller = controller,
                                                                    .experience = &experience_,
                                                                    .dark = look.dark,
                                                                    .textScale = look.scale}));
        column->addStretch();
    }

    /// Shown at `width`, as tall as its views ask.
    QWidget& at(int width) {
        host_.resize(width, 100);
        host_.show();
        testing::drainEvents();
        host_.resize(width, std::max(100, host_.layout()->totalHeightForWidth(width)));
        testing::drainEvents();
        return host_;
    }

private:
    VelmoraWidgetExperience experience_;
    std::shared_ptr<VelmoraFixedPlatformSettings> settings_;
    std::shared_ptr<testing::ManualAttachments> attachments_ =
        std::make_shared<testing::ManualAttachments>();
    QWidget host_;
};

/// A widget that paints one text in one of the ways the views do.
class PaintsText final : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QWidget&)>;
    PaintsText(Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter, *this);
    }

private:
    Paint paint_;
};

/// Glyphs of `text` in `font`, laid out on one line from the top left.
QList<QGlyphRun> glyphsOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setPosition({0, 0});
    layout.endLayout();
    return layout.glyphRuns();
}

TEST(TextFitSweepTest, TheRecorderSeesEveryWayOfPaintingTextAndEveryClip) {
    const QString text = QStringLiteral("Wir antworten meist innerhalb weniger Minuten");
    const struct {
        const char* what;
        PaintsText::Paint paint;
        bool cut;
    } cases[] = {
        {"drawText at a point, whole",
         [&](QPainter& p, const QWidget&) { p.drawText(QPointF(2, 20), QStringLiteral("Wir")); },
         false},
        {"drawText at a point, past the widget",
         [&](QPainter& p, const QWidget&) { p.drawText(QPointF(2, 20), text); }, true},
        {"drawText into a rectangle it fits",
         [&](QPainter& p, const QWidget& w) {
             p.drawText(QRectF(0, 0, w.width(), w.height()), Qt::AlignLeft, QStringLiteral("29"));
         },
         false},
        // The rectangle clips the text while the widget has room for it.
        {"drawText into a rectangle too narrow",
         [&](QPainter& p, const QWidget&) {
             p.drawText(QRectF(0, 0, 12, 30), Qt::AlignLeft, QStringLiteral("2929"));
         },
         true},
        {"a clip rectangle",
         [&](QPainter& p, const QWidget&) {
             p.setClipRect(QRectF(0, 0, 10, 30));
             p.drawText(QPointF(2, 20), QStringLiteral("Wir"));
         },
         true},
        {"a clip region",
         [&](QPainter& p, const QWidget&) {
             p.setClipRegion(QRegion(0, 0, 40, 12));
             p.drawText(QPointF(2, 20), QStringLiteral("Wir"));
         },
         true},
        {"glyph runs, whole",
         [&](QPainter& p, const QWidget& w) {
             for (const QGlyphRun& run : glyphsOf(QStringLiteral("Wir"), w.font()))
                 p.drawGlyphRun(QPointF(2, 2), run);
         },
         false},
        {"glyph runs, past the widget",
         [&](QPainter& p, const QWidget& w) {
             for (const QGlyphRun& run : glyphsOf(text, w.font()))
                 p.drawGlyphRun(QPointF(2, 2), run);
         },
         true},
        {"glyph runs below the widget",
         [&](QPainter& p, const QWidget& w) {
             for (const QGlyphRun& run : glyphsOf(QStringLiteral("gjy"), w.font()))
                 p.drawGlyphRun(QPointF(2, 20), run);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget root;
        auto* painting = makeQtChild<PaintsText>(c.paint, &root);
        painting->setGeometry(4, 4, 120, 30);
        root.resize(400, 60);
        root.show();
        const auto runs = testing::paintedRuns(root);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().widget, painting);
        const auto faults = testing::textFaults(root, [](const QWidget&) { return false; });
        EXPECT_EQ(!faults.empty(), c.cut) << (faults.empty() ? "" : faults.front().what);
    }
}

/// A cut last line of a text painted as glyph runs is an ellipsis the check sees.
TEST(TextFitSweepTest, TheRecorderSeesAGlyphRunTextShownInPart) {
    QWidget root;
    auto* bounded = makeQtChild<BoundedTextView>(&root);
    bounded->apply(QStringLiteral("Wir antworten meist innerhalb weniger Minuten und helfen gern"),
                   root.font(), Qt::black, 1);
    bounded->setGeometry(0, 0, 120, bounded->heightForWidth(120));
    root.resize(200, 60);
    root.show();
    const auto faults = testing::textFaults(root, [](const QWidget&) { return false; });
    ASSERT_FALSE(faults.empty());
    for (const auto& fault : faults)
        EXPECT_NE(fault.what.find("shown in part"), std::string::npos) << fault.what;
}

TEST(TextFitSweepTest, EveryContentViewShowsEveryTextWholeAtEveryWidthAndLook) {
    VelmoraQtExecutionContext qtContext;
    const auto controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    for (const auto& look : everyLook()) {
        ContentViews views(controller, look);
        for (const int width : everyWidth())
            if (!expectWhole(views.at(width), look.name() + " at " + std::to_string(width)))
                return; // one look's faults say enough
    }
}

/// The local service's English content and workspace with texts as people write them.
tools::WidgetService::Options realTexts() {
    tools::WidgetService::Options options;
    auto config = json::parse(options.configurationBody).as_object();
    config["config"].as_object()["workspacePublicName"] =
        "Velmora Handelsgesellschaft\nOrders and returns";
    options.configurationBody = json::serialize(config);
    auto body = json::parse(options.contentBodies.at("en")).as_object();
    auto& messages = body["messages"].as_object();
    for (const char* key : {"faq.hours.title", "faq.order.title", "workflow.track.title"})
        messages[key] = kQuestion;
    for (const char* key :
         {"faq.hours.body", "workflow.track.description", "workflow.track.prompt"})
        messages[key] = kQuestion + "\n\n" + kLongLabel;
    for (const char* key : {"workflow.track.shipped", "workflow.track.missing", "help.contact"})
        messages[key] = kTwoLines;
    options.contentBodies["en"] = json::serialize(body);
    return options;
}

/// The panel in each of its languages (its own texts as the gallery's: Ukrainian has the longest
/// words, "Повідомлення" in a tab of a narrow panel; German the longest subtitle), over the
/// service's long English texts.
class PanelTextFitTest : public testing::ServicePanelFixture,
                         public ::testing::WithParamInterface<std::string> {
protected:
    PanelTextFitTest() : ServicePanelFixture(realTexts()) {}

    /// Whether the panel shows the service's last answer: the configuration, the content and
    /// the conversation with the reply to the opening question loaded, nothing loading, and the
    /// panel redrawn since.
    bool settled() {
        const bool answered =
            controller->messages().size() >= 2 && !controller->isLoadingConfiguration() &&
            controller->isInitialNavigationResolved() && controller->workspacePublicName() &&
            controller->content().snapshot && !controller->content().isLoading &&
            controller->loadingState() == VelmoraLoadingState::idle;
        return answered && detail::widgetViewRedrawCount(*view) > redrawsAtLastChange_;
    }

    /// Waits until the panel is laid out at its size: posted layouts done, every long text in
    /// view laid out to its end.
    void expectLaidOut() {
        ASSERT_TRUE(testing::processEventsUntil([&] {
            for (const auto* text : view->findChildren<detail::TextBlockView*>())
                if (text->isVisible() && !text->visibleRegion().isEmpty() &&
                    !text->block().complete()) {
                    testing::paintedRuns(*view); // a long text lays out its rest once painted
                    return false;
                }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return true;
        }));
    }

    /// Checks the panel as it shows now at every width and look; stops at the first look that
    /// shows a fault. Nothing the service sends may arrive meanwhile: the panel is checked as it
    /// shows the screen's final state.
    void expectEveryLookWhole(const std::string& screen) {
        ASSERT_TRUE(testing::processEventsUntil([&] { return settled(); }))
            << screen << " never settled";
        const std::size_t changesBefore = changed_.size();
        for (const auto& look : everyLook()) {
            const VelmoraPlatformSettingsValues values{
                .colorScheme = look.dark ? VelmoraColorScheme::dark : VelmoraColorScheme::light,
                .textScale = look.scale};
            if (!(settings->values() == values)) {
                const int redraws = detail::widgetViewRedrawCount(*view);
                settings->set(values);
                ASSERT_TRUE(testing::processEventsUntil(
                    [&] { return detail::widgetViewRedrawCount(*view) > redraws; }));
            }
            view->setLayoutDirection(look.direction);
            bool clean = true;
            for (const int width : everyWidth()) {
                // Tall enough that no screen scrolls: a text cut by scrolling is only out of view.
                view->resize(width, 2400);
                expectLaidOut();
                const std::string where =
                    screen + ", " + look.name() + " at " + std::to_string(width);
                // The panel takes the width its host gives it, whatever its texts.
                if (const int least = std::max(view->width(), view->minimumSizeHint().width());
                    least > width) {
                    ADD_FAILURE() << where << ": needs at least " << least << " points";
                    clean = false;
                }
                for (const auto& fault : testing::textFaults(*view, testing::shownInPartByDesign)) {
                    ADD_FAILURE() << where << ": " << fault.where << ": " << fault.what;
                    clean = false;
                }
            }
            if (!clean)
                return;
        }
        std::string late;
        for (std::size_t i = changesBefore; i < changed_.size(); ++i)
            late += " " + changed_[i];
        EXPECT_EQ(late, "") << screen << " changed while it was checked";
    }

    /// Shows the panel and counts the controller's changes from now on.
    void showPanel() {
        view = std::make_unique<VelmoraWidgetView>(controller, gallery::panelExperience(GetParam()),
                                                   settings);
        // Each change asks the panel for a redraw, which runs on a later turn.
        observation_ = controller->observe([this](VelmoraWidgetProperty property) {
            redrawsAtLastChange_ = detail::widgetViewRedrawCount(*view);
            changed_.emplace_back(propertyName(property));
        });
        view->resize(380, 2400);
        view->show();
    }

    std::shared_ptr<VelmoraFixedPlatformSettings> settings =
        std::make_shared<VelmoraFixedPlatformSettings>();

private:
    VelmoraObservation observation_;
    /// What the controller changed, in order.
    std::vector<std::string> changed_;
    int redrawsAtLastChange_ = -1;
};

TEST_P(PanelTextFitTest, EveryScreenShowsEveryTextWholeAtEveryWidthAndLook) {
    VelmoraSessionStartInput opening;
    opening.message = kQuestion;
    client->startSession(opening, boost::asio::use_future).get();
    showPanel();
    controller->open();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.home.help-card") && controller->content().snapshot; }));
    expectEveryLookWhole("home");

    click("velmora.widget.tab.help");
    click("velmora.widget.help.faq.opening-hours.header");
    click("velmora.widget.help.workflow.track-order.header");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.workflow-option.shipped"); }));
    expectEveryLookWhole("help");

    click("velmora.widget.tab.messages");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->screen() == VelmoraWidgetViewMode::messages &&
               controller->messages().size() >= 2;
    }));
    expectEveryLookWhole("messages");
}

INSTANTIATE_TEST_SUITE_P(Locale, PanelTextFitTest, ::testing::Values("en", "de", "es", "uk"));

} // namespace
} // namespace velmora
