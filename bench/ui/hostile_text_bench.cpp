// Texts a hostile service sends (graphemes of thousands of combining marks, emoji chains joined
// into one grapheme, long runs of colour emoji) in every view that draws service text: laid
// out and painted at a width it has not been laid out at before; and the first frame of a help
// screen with 25 such titles and of a form with 8 such options, shown and run through the event
// loop until painted. Emoji are drawn from pictures made once per process, a budget of them per
// moment: beside the first frame, the time until every emoji in view is drawn, and the first
// (coldest) frame of all.
#include "views/forms/conversation_form_view.hpp"
#include "views/forms/form_multi_select.hpp"
#include "views/forms/form_submission.hpp"
#include "views/help/help_content_model.hpp"
#include "views/help/help_screen_view.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/panel_header_model.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"
#include "views/transcript/message_row.hpp"

#include "fixtures.hpp"
#include "hostile_texts.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "platform/text/emoji_pictures.hpp"
#include "platform/text/grapheme_bounds.hpp"
#include "view_bench_support.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {
namespace {

using fixtures::HostileShape;

constexpr std::size_t kCodePoints = 100'000;

const VelmoraWidgetExperience& experience() {
    static const VelmoraWidgetExperience e = fixtures::experience("en");
    return e;
}

QFont bodyFont() {
    QFont font("Velmora Noto Sans");
    font.setPixelSize(15);
    return font;
}

/// A view holding one service text, built once.
using ViewMaker = std::function<std::unique_ptr<QWidget>(const std::string&)>;

struct ViewKind {
    const char* name;
    ViewMaker make;
};

std::vector<ViewKind> viewKinds() {
    return {
        {"title",
         [](const std::string& text) {
             auto view = std::make_unique<detail::BoundedTextView>();
             view->applyWhole(detail::toQString(text), bodyFont(), Qt::black,
                              detail::text_bounds::titleCharacters, detail::TextLines::single);
             return std::unique_ptr<QWidget>(std::move(view));
         }},
        {"body",
         [](const std::string& text) {
             auto view = std::make_unique<detail::TextBlockView>();
             view->apply(detail::boundedText(text, detail::text_bounds::bodyCharacters), bodyFont(),
                         Qt::black, 0);
             return std::unique_ptr<QWidget>(std::move(view));
         }},
        {"button",
         [](const std::string& text) {
             return std::unique_ptr<QWidget>(std::make_unique<detail::VelmoraStyledButton>(
                 detail::boundedText(text, detail::text_bounds::labelCharacters),
                 detail::ButtonStyle{}));
         }},
        {"form_option",
         [](const std::string& text) {
             return std::unique_ptr<QWidget>(
                 std::make_unique<detail::FormOptionRow>(detail::toQString(text)));
         }},
        {"header",
         [](const std::string& text) {
             const detail::PanelContext context{experience(), false, true};
             auto view = std::make_unique<detail::PanelHeaderView>();
             view->apply(
                 detail::panelHeaderModel(
                     {.screen = VelmoraWidgetViewMode::help, .workspacePublicName = text}, context),
                 1, true);
             return std::unique_ptr<QWidget>(std::move(view));
         }},
        {"home_question",
         [](const std::string& text) {
             const detail::PanelContext context{experience(), false, true};
             auto model =
                 detail::panelHeaderModel({.screen = VelmoraWidgetViewMode::home}, context);
             model.subtitle = text;
             model.showsSubtitle = true;
             auto view = std::make_unique<detail::PanelHeaderView>();
             view->apply(model, 1, true);
             return std::unique_ptr<QWidget>(std::move(view));
         }},
        {"message_row",
         [](const std::string& text) {
             return std::unique_ptr<QWidget>(std::make_unique<detail::MessageRowView>(
                 fixtures::message("m", "outbound", "ai", text), experience().appearance,
                 experience().copy, nullptr, "en", true,
                 std::make_shared<VelmoraFixedPlatformSettings>()));
         }},
    };
}

/// Lays `view` out at `width` and paints it, as a window does when it is resized.
void layOutAndPaint(QWidget& view, int width, QImage& image) {
    const int height =
        view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height();
    benchmark::DoNotOptimize(view.sizeHint());
    view.resize(width, std::clamp(height, 1, 1200));
    QPainter painter(&image);
    view.render(&painter);
}

/// The view is shown once (its first paint, reported apart), then each iteration lays it out at
/// a width it was not laid out at (a window being resized) and paints it.
void newWidth(benchmark::State& state, const ViewKind& kind, HostileShape shape) {
    const std::string text = fixtures::hostileText(shape, kCodePoints);
    const auto built = std::chrono::steady_clock::now();
    auto view = kind.make(text);
    const double buildMs = bench::millisecondsSince(built);
    QImage image(420, 1200, QImage::Format_ARGB32_Premultiplied);
    const auto shown = std::chrono::steady_clock::now();
    layOutAndPaint(*view, 420, image);
    const double firstPaintMs = bench::millisecondsSince(shown);
    int step = 0;
    double totalMs = 0;
    double longestMs = 0;
    for (auto _ : state) {
        const int width = 200 + (step++ % 200);
        const auto start = std::chrono::steady_clock::now();
        layOutAndPaint(*view, width, image);
        const double ms = bench::millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
    }
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["new_width_ms"] = meanMs;
    state.counters["longest_ms"] = longestMs;
    state.counters["goal_ms"] = 16;
    state.counters["ratio_to_goal"] = longestMs / 16;
    state.counters["build_ms"] = buildMs;
    state.counters["first_paint_ms"] = firstPaintMs;
}

/// Builds the screen in a panel-sized scroll area, shows it and runs the event loop until it
/// has been painted once.
void firstFrame(benchmark::State& state, const std::function<std::unique_ptr<QWidget>()>& build,
                double goalMs) {
    double totalMs = 0;
    double allEmojiMs = 0;
    double coldestMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench::ShownWidget shown;
        const auto& watch = shown.watch;
        shown.show(build());
        QElapsedTimer deadline;
        deadline.start();
        while (watch.paints == 0 && deadline.elapsed() < 600'000)
            QCoreApplication::processEvents();
        const double ms = bench::millisecondsSince(start);
        if (watch.paints == 0)
            state.SkipWithError("the screen was never painted");
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        coldestMs = std::max(coldestMs, ms);
        state.PauseTiming();
        while (detail::EmojiPictures::instance().waiting() && deadline.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        allEmojiMs += bench::millisecondsSince(start);
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double meanMs = totalMs / iterations;
    state.counters["first_frame_ms"] = meanMs;
    state.counters["coldest_first_frame_ms"] = coldestMs;
    state.counters["all_emoji_drawn_ms"] = allEmojiMs / iterations;
    state.counters["goal_ms"] = goalMs;
    state.counters["ratio_to_goal"] = meanMs / goalMs;
}

/// Help content listing 25 questions whose titles and answers are `title`, as the client hands
/// it over: built before the timer, since the client decodes it off the GUI thread.
std::shared_ptr<const VelmoraWidgetContentState> helpContent(const std::string& title) {
    VelmoraWidgetContentSnapshot content;
    content.locale = "en";
    content.behavior.enabled = true;
    content.behavior.showFaqFirst = true;
    for (int i = 0; i < 25; ++i) {
        const std::string id = "q" + std::to_string(i);
        content.messages[id] = title;
        content.messages[id + ".a"] = title;
        content.behavior.faq.push_back(
            {id, id, id + ".a", "contact-support", std::nullopt, std::nullopt, std::nullopt});
    }
    return std::make_shared<const VelmoraWidgetContentState>(std::move(content), false,
                                                             std::nullopt);
}

/// The help screen of `content`: its model and its views.
std::unique_ptr<QWidget> helpScreen(const VelmoraWidgetContentState& content) {
    const detail::PanelContext context{experience(), false, true};
    detail::HelpInputs inputs{.content = content};
    inputs.messagesAvailable = true;
    auto view = std::make_unique<detail::HelpScreenView>();
    view->apply(detail::helpScreenModel(inputs, context), "", true, 1);
    return view;
}

class NoForms final : public detail::ConversationFormService {
public:
    bool isActionInFlight() const override { return false; }
    VelmoraObservation observeActionInFlight(std::function<void()>) override { return {}; }
    void submitForm(const VelmoraConversationForm&, JSONValue::Object) override {}
};

/// A pending form with one multi-select field of 8 options, each `option` and a number.
std::unique_ptr<QWidget> optionForm(const std::string& option) {
    VelmoraConversationForm form;
    form.requestId = "fr";
    form.name = option;
    form.submitLabel = option;
    form.status = "pending";
    VelmoraConversationFormField field;
    field.id = "pick";
    field.name = option;
    field.type = "multi_select";
    for (int i = 0; i < 8; ++i)
        field.options.push_back(option + std::to_string(i));
    form.fields = {field};
    return std::make_unique<detail::VelmoraConversationFormView>(
        form, std::make_shared<NoForms>(), experience().copy, "en", true, experience().appearance,
        std::make_shared<VelmoraFixedPlatformSettings>());
}

/// What bounding graphemes costs an ordinary text, as every message row pays it.
void BM_BoundedGraphemesOrdinaryText(benchmark::State& state) {
    const QString text = QString::fromStdString(fixtures::sampleText("uk"));
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::withBoundedGraphemes(text));
    state.SetLabel("per text");
}
BENCHMARK(BM_BoundedGraphemesOrdinaryText)->Unit(benchmark::kMicrosecond);

/// What showing a text as text costs an ordinary message (nothing to leave out), as every message
/// row pays it.
void BM_DisplayTextOrdinaryText(benchmark::State& state) {
    const QString text = QString::fromStdString(fixtures::sampleText("uk"));
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::displayText(text, detail::TextForm::body));
    state.SetLabel("per text");
}
BENCHMARK(BM_DisplayTextOrdinaryText)->Unit(benchmark::kMicrosecond);

/// A message of about 100,000 code points that is mostly terminal controls and directional
/// formatting nested and left open: showing it as text stays linear in its length.
void BM_DisplayTextControls(benchmark::State& state) {
    std::string piece = fixtures::withControlCharacters("red", "alert");
    piece += "\u202Eevil\u202C \u202B\u05E9\u05DC\u05D5\u05DD \u2067#1001 \u2066";
    const auto pieceCodePoints =
        static_cast<std::size_t>(QString::fromStdString(piece).toUcs4().size());
    const QString message = QString::fromStdString(piece).repeated(
        static_cast<qsizetype>(kCodePoints / pieceCodePoints));
    for (auto _ : state) {
        benchmark::DoNotOptimize(detail::displayText(message, detail::TextForm::body));
        benchmark::DoNotOptimize(detail::accessibleText(message));
    }
    state.SetLabel("body and name, per text");
}
BENCHMARK(BM_DisplayTextControls)->Unit(benchmark::kMillisecond);

void registerAll() {
    for (const auto& shape : fixtures::hostileShapes()) {
        for (const auto& kind : viewKinds()) {
            benchmark::RegisterBenchmark(
                ("BM_HostileTextNewWidth/" + std::string(kind.name) + "/" + std::string(shape.name))
                    .c_str(),
                [kind, s = shape.shape](benchmark::State& state) { newWidth(state, kind, s); })
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const auto& shape : fixtures::hostileShapes()) {
        const std::string text = fixtures::hostileText(shape.shape, kCodePoints);
        benchmark::RegisterBenchmark(("BM_HelpScreenFirstFrame/" + std::string(shape.name)).c_str(),
                                     [content = helpContent(text)](benchmark::State& state) {
                                         firstFrame(
                                             state, [&] { return helpScreen(*content); }, 100);
                                     })
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FormFirstFrame/" + std::string(shape.name)).c_str(),
                                     [text](benchmark::State& state) {
                                         firstFrame(
                                             state, [&] { return optionForm(text); }, 100);
                                     })
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    return velmora::bench::runViewBenchmarks(argc, argv, &velmora::registerAll);
}
