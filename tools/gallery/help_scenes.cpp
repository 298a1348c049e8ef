// The home and help screens: home with and without help, the help results, an empty search,
// the loading and error states, a question opened (one with a long answer), each kind of workflow
// step and a failed host action, in light and dark and in a locale with long texts, a screen
// switched to the other palette at run time; and a header and help screen
// whose texts are built to stall layout; a scrolled help page and home after a reload that
// takes a row, with the keyboard on them.
#include "gallery.hpp"
#include "panel_scene.hpp"

#include "fixtures.hpp"
#include "hostile_texts.hpp"
#include "platform/qt_child.hpp"
#include "views/help/help_content_model.hpp"
#include "views/help/help_screen_view.hpp"
#include "views/home/home_screen_view.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/panel_header_model.hpp"
#include "views/transcript/availability_model.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <map>
#include <span>
#include <utility>

namespace velmora::gallery {

namespace {

// One locale's strings. The brace lists in helpTexts fill these fields by position, so inserting
// or moving a field shifts every locale's texts into the wrong slots.
struct HelpTexts {
    const char *sendMessage, *sendDetail, *search, *empty, *failed, *retry, *stepFailed, *escalate,
        *hoursQ, *hoursA, *orderQ, *orderA, *orderAction, *trackTitle, *trackDesc, *prompt,
        *shipped, *missing, *answer, *handoff, *refund;
};

// Built once on the first call. Only the keys "en", "de" and "es" exist, and every caller looks
// them up with at(), so any other locale throws std::out_of_range.
const std::map<std::string, HelpTexts>& helpTexts() {
    static const std::map<std::string, HelpTexts> texts = {
        {"en",
         {"Send us a message",
          "We usually reply in a few minutes",
          "Search for help",
          "No results. Try other words.",
          "Something went wrong.",
          "Try again",
          "This step is no longer available.",
          "Talk to a person",
          "When are you open?",
          "Our team answers every day from 9:00 to 17:00.",
          "Where is my order?",
          "Most orders arrive within five working days.",
          "Track an order",
          "Track an order",
          "Find out where your parcel is.",
          "Has your order shipped?",
          "Yes, it shipped",
          "No, nothing yet",
          "Use the tracking link in your shipping e-mail.",
          "We will pass you to our team.",
          "Refund order {order}"}},
        {"de",
         {"Schreiben Sie uns eine Nachricht",
          "Wir antworten normalerweise innerhalb weniger Minuten, auch an Wochenenden",
          "Hilfe durchsuchen",
          "Keine Ergebnisse. Versuchen Sie es mit anderen Wörtern.",
          "Etwas ist schiefgelaufen.",
          "Erneut versuchen",
          "Dieser Schritt ist nicht mehr verfügbar.",
          "Mit einer Person sprechen",
          "Wann ist Ihr Kundendienst telefonisch und per Nachricht erreichbar?",
          "Unser Team antwortet täglich von 9:00 bis 17:00 Uhr, an Feiertagen eingeschränkt.",
          "Wo ist meine Bestellung?",
          "Die meisten Bestellungen kommen innerhalb von fünf Werktagen an.",
          "Sendungsverfolgung starten",
          "Bestellung verfolgen",
          "Finden Sie heraus, wo sich Ihr Paket gerade befindet.",
          "Wurde Ihre Bestellung bereits versandt?",
          "Ja, die Bestellung wurde versandt",
          "Nein, noch nichts angekommen",
          "Nutzen Sie den Link zur Sendungsverfolgung in Ihrer Versandbestätigung.",
          "Wir verbinden Sie mit unserem Team.",
          "Bestellung {order} erstatten"}},
        {"es",
         {"Envíanos un mensaje",
          "Nuestro asistente y nuestro equipo están aquí para ayudarte.",
          "Buscar en la ayuda",
          "Ningún artículo coincide con tu búsqueda.",
          "Algo salió mal.",
          "Reintentar",
          "Este paso ya no está disponible.",
          "Hablar con una persona",
          "¿Cuándo atiende vuestro equipo de atención al cliente?",
          "Nuestro equipo responde todos los días de 9:00 a 17:00.",
          "¿Dónde está mi pedido?",
          "La mayoría de los pedidos llegan en cinco días laborables.",
          "Seguir un pedido",
          "Seguimiento del pedido",
          "Averigua dónde está tu paquete.",
          "¿Se ha enviado ya tu pedido?",
          "Sí, ya se envió",
          "No, todavía nada",
          "Usa el enlace de seguimiento del correo de envío.",
          "Te pasamos con nuestro equipo.",
          "Reembolsar el pedido {order}"}},
    };
    return texts;
}

// Starts from the fixture experience for the locale and colour mode and replaces just seven copy
// keys with the locale's help texts; every other key keeps the fixture's value. The edited map is
// then turned back into a VelmoraWidgetCopy.
VelmoraWidgetExperience helpExperience(const std::string& locale, bool dark) {
    auto experience = fixtures::experience(locale, dark ? VelmoraWidgetColorMode::dark
                                                        : VelmoraWidgetColorMode::light);
    auto values = experience.copy.values();
    const auto& t = helpTexts().at(locale);
    values["home.sendMessage"] = t.sendMessage;
    values["home.sendMessageDetail"] = t.sendDetail;
    values["help.search"] = t.search;
    values["help.empty"] = t.empty;
    values["status.operationFailed"] = t.failed;
    values["action.retry"] = t.retry;
    values["status.failed"] = t.stepFailed;
    experience.copy = VelmoraWidgetCopy(values);
    return experience;
}

// Content with two questions and one workflow, whose message keys all resolve in s.messages. The
// ids "order-status", "track-order" and the action "refund" are the ones the scenes and
// helpScene's hostActionAvailable refer to.
VelmoraWidgetContentSnapshot helpContent(const std::string& locale) {
    const auto& t = helpTexts().at(locale);
    VelmoraWidgetContentSnapshot s;
    s.locale = locale;
    s.behavior.enabled = true;
    s.behavior.showFaqFirst = true;
    s.behavior.operatorEscalationLabelKey = "escalate";
    s.messages = {
        {"escalate", t.escalate},      {"hours.q", t.hoursQ},       {"hours.a", t.hoursA},
        {"order.q", t.orderQ},         {"order.a", t.orderA},       {"order.action", t.orderAction},
        {"track.title", t.trackTitle}, {"track.desc", t.trackDesc}, {"prompt", t.prompt},
        {"shipped", t.shipped},        {"missing", t.missing},      {"answer", t.answer},
        {"handoff", t.handoff},        {"refund", t.refund}};
    // "opening-hours" leads to contact support. "order-status" carries the "order.action" label
    // and the workflow id "track-order" next to "start-workflow".
    s.behavior.faq = {{"opening-hours", "hours.q", "hours.a", "contact-support", std::nullopt,
                       std::nullopt, std::nullopt},
                      {"order-status", "order.q", "order.a", "start-workflow", "order.action",
                       "track-order", std::nullopt}};
    VelmoraWidgetContentWorkflow w;
    w.id = "track-order";
    w.titleKey = "track.title";
    w.descriptionKey = "track.desc";
    w.initialStepId = "start";
    // Three options on the first step. "shipped" names the step "answer" and "missing" names
    // "handoff". "refund" names no step; it carries the parameter order = "1001", the placeholder
    // name in the refund text, and the host action id "refund".
    VelmoraWidgetContentWorkflowOption yes{"shipped", "shipped", {}, "show-answer",
                                           "answer",  {},        {}};
    VelmoraWidgetContentWorkflowOption no{"missing", "missing", {}, "handoff", "handoff", {}, {}};
    VelmoraWidgetContentWorkflowOption refund{
        "refund", "refund", {{"order", JSONValue("1001")}}, "host-action", {}, "refund", {}};
    // "start" is the step named by initialStepId. "answer" reuses the opening-hours answer text.
    // No step has the id "gone", which the unknown-step scene asks for.
    w.steps = {{"start", "question", "prompt", std::nullopt, {yes, no, refund}, {}},
               {"answer", "answer", "answer", "hours.a", {}, {}},
               {"handoff", "handoff", "handoff", std::nullopt, {}, {}}};
    s.behavior.workflows = {w};
    return s;
}

// The one availability that every home card and panel in this file shows: the team online, with a
// reply expectation the team configured.
std::optional<VelmoraWidgetAvailability> teamOnline() {
    return fixtures::availability(VelmoraWidgetAvailabilityState::teamOnline, 4,
                                  VelmoraWidgetReplyExpectationSource::teamConfigured);
}

// Reads the surface colour string of the light or dark appearance; it becomes the background of
// each stacked scene.
QColor surface(const VelmoraWidgetExperience& e, bool dark) {
    return QColor(
        QString::fromStdString(dark ? e.appearance.dark.surface : e.appearance.light.surface));
}

// The text colour of the same appearance, set on views so that their text matches the surface
// behind them.
QColor textColor(const VelmoraWidgetExperience& e, bool dark) {
    return QColor(QString::fromStdString(dark ? e.appearance.dark.text : e.appearance.light.text));
}

/// The help state a scene shows, over the locale's content.
struct HelpSceneState {
    // Scenes set these fields with designated initializers, which must name them in the order
    // declared here, e.g. .workflow before .hostActionFailed.
    bool loaded = true;
    bool loading = false;
    bool contentError = false;
    bool helpError = false;
    std::string query;
    std::optional<std::string> faq;
    std::optional<std::string> workflow;
    std::optional<std::string> step;
    bool hostActionPending = false;
    bool hostActionFailed = false;
    /// The order question's answer is a help article of a few paragraphs.
    bool longAnswer = false;
    // Passed both to the panel context and to each apply of the view.
    double textScale = 1;
    /// Drawn first in the other palette, then switched to this one.
    bool switched = false;
};

/// An answer as long as a short help article (about 2,600 characters).
std::string longOrderAnswer() {
    // Joins the paragraphs with one blank line between them and none before the first.
    std::string answer;
    for (const char* paragraph :
         {"Most orders leave our warehouse within one working day of payment. Orders placed after "
          "2 pm, at weekends or on public holidays are packed on the next working day. As soon as "
          "your parcel is with the carrier you receive an email with its tracking number.",
          "Standard delivery takes three to five working days within the country and five to ten "
          "working days to the rest of the continent. Express delivery arrives on the next working "
          "day when the order is placed before noon, except for remote areas and islands.",
          "If the tracking page has not changed for more than three working days, the parcel is "
          "most likely waiting at a sorting centre. This happens more often in the weeks before "
          "holidays and is usually resolved without anything you need to do.",
          "When a delivery attempt fails, the carrier leaves a card with the address of the "
          "nearest pick-up point, where the parcel is kept for seven days before it is returned "
          "to us. A returned parcel is refunded in full once it has been checked.",
          "Parcels marked as delivered that you have not received should be reported within 14 "
          "days. Please check with neighbours and your building's reception first; then write to "
          "us with your order number and we open an investigation with the carrier, which takes "
          "five to seven working days. Meanwhile we can send a replacement or refund the order.",
          "Orders to a parcel locker wait there for seven days; a code sent by text message opens "
          "the locker. Customs duties outside the customs union are shown at checkout and already "
          "included in the price, so nobody asks you for a further payment at the door.",
          "Should anything here not match what you see on the tracking page, start a conversation "
          "with us and include your order number: the team sees the carrier's internal events, "
          "which often say more than the public page, and answers within two working days."}) {
        if (!answer.empty())
            answer += "\n\n";
        answer += paragraph;
    }
    return answer;
}

/// Lays a long text out to its end, as the panel's idle turns do once it has been painted
/// (the picture would otherwise show the part laid out at once, over an estimated height).
void settle(QWidget& scene, int width = 380) {
    // Each turn sets the height the scene asks for at this width, paints it once off screen and
    // lets pending events run. The loop stops when a turn leaves heightForWidth unchanged, but
    // never before turn 3, so at least four and at most 100 rounds run.
    scene.setFixedWidth(width);
    for (int turn = 0; turn < 100; ++turn) {
        const int height = scene.heightForWidth(width);
        scene.resize(width, height);
        (void)scene.grab();
        QCoreApplication::processEvents();
        if (turn > 2 && scene.heightForWidth(width) == height)
            break;
    }
}

// Builds a bare help screen view, not the whole panel. The state chooses the content state and the
// HelpInputs, and the view is stacked alone on the surface colour with no margin or spacing.
std::unique_ptr<QWidget> helpScene(const std::string& locale, bool dark, const HelpSceneState& st) {
    const auto experience = helpExperience(locale, dark);
    const detail::PanelContext context{experience, dark, true, st.textScale};
    auto snapshot = helpContent(locale);
    if (st.longAnswer)
        snapshot.messages["order.a"] = longOrderAnswer();
    // loaded false leaves the snapshot absent, loading only sets the flag, and contentError adds
    // an offline network error. help-loading and help-content-error each combine loaded false with
    // one of these.
    const VelmoraWidgetContentState content(
        st.loaded ? std::optional(std::move(snapshot)) : std::nullopt, st.loading,
        st.contentError ? std::optional(VelmoraError(VelmoraErrorCode::network, "offline"))
                        : std::nullopt);
    detail::HelpInputs inputs{.content = content};
    inputs.query = st.query;
    if (st.helpError)
        inputs.helpError = VelmoraError(VelmoraErrorCode::network, "x");
    inputs.activeFAQID = st.faq;
    inputs.activeWorkflowID = st.workflow;
    inputs.activeWorkflowStepID = st.step;
    inputs.messagesAvailable = true;
    inputs.hostActionPending = st.hostActionPending;
    // A pending host action is also reported as an action in flight.
    inputs.isActionInFlight = st.hostActionPending;
    // The failure is given as a default-constructed result tied to the action id "refund", the id
    // that the workflow's refund option carries.
    if (st.hostActionFailed) {
        inputs.hostActionResult = VelmoraHostActionResult{};
        inputs.hostActionResultActionID = "refund";
    }
    // Only "refund" counts as available; an absent id compares unequal and gives false.
    inputs.hostActionAvailable = [](const std::optional<std::string>& id) {
        return id == "refund";
    };
    auto* view = detail::makeQtChild<detail::HelpScreenView>();
    QPalette palette = view->palette();
    // For a switched scene, the view is first filled with the model of the other palette, so the
    // apply below has to replace what that model drew.
    if (st.switched) {
        const auto other = helpExperience(locale, !dark);
        const detail::PanelContext before{other, !dark, true, st.textScale};
        view->apply(detail::helpScreenModel(inputs, before), st.query, true, st.textScale);
    }
    palette.setColor(QPalette::Text, textColor(experience, dark));
    palette.setColor(QPalette::WindowText, textColor(experience, dark));
    view->setPalette(palette);
    // The model in this scene's own palette is the one the picture shows.
    view->apply(detail::helpScreenModel(inputs, context), st.query, true, st.textScale);
    auto scene = stack({view}, surface(experience, dark), 0, 0);
    // Only the long answer is settled here; other states are sized by showScene alone.
    if (st.longAnswer)
        settle(*scene);
    return scene;
}

// Builds the home screen view with its availability card. The flags can combine:
// home-content-error passes loading and failed together, so the content is absent and an offline
// error is set.
std::unique_ptr<QWidget> homeScene(const std::string& locale, bool dark, bool withHelp,
                                   bool loading, bool failed,
                                   std::optional<VelmoraError> configurationError = std::nullopt) {
    const auto experience = helpExperience(locale, dark);
    const detail::PanelContext context{experience, dark, true};
    const VelmoraWidgetContentState content(
        loading ? std::nullopt : std::optional(helpContent(locale)), loading,
        failed ? std::optional(VelmoraError(VelmoraErrorCode::network, "offline")) : std::nullopt);
    // Without help, the screen gets an unsupported error as the reason help is refused; with help,
    // no reason is passed.
    const std::optional<VelmoraError> refused =
        withHelp
            ? std::nullopt
            : std::optional(VelmoraError(VelmoraErrorCode::unsupported, "Help is not enabled."));
    auto* view = detail::makeQtChild<detail::HomeScreenView>();
    // Without a configuration nothing says which tabs exist: no contact card, no help card.
    const bool configured = !configurationError;
    // The configuration error is moved into the model, so configured has to be read from it before
    // this call.
    view->apply(detail::homeScreenModel({content, configured, withHelp && configured, refused,
                                         std::move(configurationError)},
                                        context),
                detail::availabilityCardModel(teamOnline(), context), true, 1);
    return stack({view}, surface(experience, dark), 0, 0);
}

/// The home band under a greeting of several lines, shown whole, over the home column.
std::unique_ptr<QWidget> longGreetingScene(bool dark, double textScale) {
    // Builds only the panel header. The greeting in the German copy is replaced by one long
    // sentence, so it has to break over several lines.
    auto experience = helpExperience("de", dark);
    auto values = experience.copy.values();
    values["home.greeting"] = "Guten Tag und herzlich willkommen beim Kundendienst der Velmora "
                              "Handelsgesellschaft, schön, dass Sie da sind";
    experience.copy = VelmoraWidgetCopy(values);
    const detail::PanelContext context{experience, dark, true, textScale};
    auto* header = detail::makeQtChild<detail::PanelHeaderView>();
    header->apply(detail::panelHeaderModel({.screen = VelmoraWidgetViewMode::home}, context),
                  textScale, true);
    return stack({header}, surface(experience, dark), 0, 0);
}

/// The help screen of a service whose texts are built to stall layout: the header's workspace
/// name is a run of 50,000 emoji, and the questions are a letter under 10,000 marks, emoji
/// chains joined into single graphemes, words with a 10,000-mark grapheme inside, and a real
/// question for comparison. Each shows a few lines, cut where it must be. With `controls`, the
/// workspace name and the questions carry terminal controls instead, left out of each line.
std::unique_ptr<QWidget> hostileHelpScene(bool dark, bool controls = false) {
    using fixtures::HostileShape;
    // With controls false, the header takes a run of 50,000 emoji and the five questions below are
    // shown. With controls true, the header takes the control-character name and only the two
    // controlled questions are shown.
    auto experience = helpExperience("en", dark);
    auto values = experience.copy.values();
    values["nav.help"] = "Help";
    experience.copy = VelmoraWidgetCopy(values);
    const detail::PanelContext context{experience, dark, true};
    auto* header = detail::makeQtChild<detail::PanelHeaderView>();
    header->apply(detail::panelHeaderModel(
                      {.screen = VelmoraWidgetViewMode::help,
                       .workspacePublicName =
                           controls ? fixtures::withControlCharacters("Acme", "Support")
                                    : fixtures::hostileText(HostileShape::emojiRun, 50'000)},
                      context),
                  1, true);

    VelmoraWidgetContentSnapshot s;
    s.locale = "en";
    s.behavior.enabled = true;
    s.behavior.showFaqFirst = true;
    // Built once and used three times: as the "marks" question and twice inside the "words"
    // question.
    const std::string marks = fixtures::hostileText(HostileShape::stackedMarks, 10'000);
    const std::pair<std::string, std::string> questions[] = {
        {"marks", marks},
        {"chains", fixtures::hostileText(HostileShape::joinedEmoji, 100'000)},
        {"words", "Where is " + marks + " my order? " + marks + " It is late."},
        {"emoji", fixtures::hostileText(HostileShape::emojiRun, 100'000)},
        {"hours", "When are you open?"},
    };
    const std::pair<std::string, std::string> controlled[] = {
        {"status", fixtures::withControlCharacters("Where is", "my order?")},
        {"hours", fixtures::withControlCharacters("When are you", "open?")},
    };
    // A new snapshot's faq is already empty, so after this the two controlled questions are the
    // only ones.
    if (controls) {
        s.behavior.faq.clear();
        for (const auto& [id, text] : controlled) {
            s.messages[id] = text;
            s.messages[id + ".a"] = "Our team answers every day from 9:00 to 17:00.";
            s.behavior.faq.push_back(
                {id, id, id + ".a", "contact-support", std::nullopt, std::nullopt, std::nullopt});
        }
    }
    // In the controls mode first(0) gives an empty span and this loop adds nothing. Each question
    // gets its own answer key, id + ".a" (e.g. "marks.a"), all with the same text.
    for (const auto& [id, text] : controls ? std::span(questions).first(0) : std::span(questions)) {
        s.messages[id] = text;
        s.messages[id + ".a"] = "Our team answers every day from 9:00 to 17:00.";
        s.behavior.faq.push_back(
            {id, id, id + ".a", "contact-support", std::nullopt, std::nullopt, std::nullopt});
    }
    const VelmoraWidgetContentState content(s, false, std::nullopt);
    detail::HelpInputs inputs{.content = content};
    inputs.messagesAvailable = true;
    // Opens the question with the marks inside its words, or the first controlled question.
    inputs.activeFAQID = controls ? "status" : "words";
    auto* view = detail::makeQtChild<detail::HelpScreenView>();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, textColor(experience, dark));
    palette.setColor(QPalette::WindowText, textColor(experience, dark));
    view->setPalette(palette);
    view->apply(detail::helpScreenModel(inputs, context), "", true, 1);
    return stack({header, view}, surface(experience, dark), 0, 0);
}

/// Runs `act` once the scene's window is active, as a visitor at the keyboard would.
class OnActivation final : public QObject {
public:
    // Parented to the scene, so it and its stored action are destroyed together with the scene. It
    // filters only the scene's own events.
    OnActivation(QWidget& scene, std::function<void()> act)
        : QObject(&scene), act_(std::move(act)) {
        scene.installEventFilter(this);
    }

protected:
    // Never consumes the event. The action is taken out of act_ before it runs, so a second
    // activation, even one delivered while act turns the event loop, finds act_ empty.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            if (const auto act = std::exchange(act_, nullptr))
                act(); // once, though it turns the event loop
        return false;
    }

private:
    std::function<void()> act_;
};

// Turns the event loop for at least the given time, polling without sleeping, so that timers and
// posted events due in that time run.
void spin(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents();
}

/// The whole panel on the locale's help content (`contents`, one per load), on `screen`,
/// `height` points high, keyboard moves made by `act` once it is active.
std::unique_ptr<QWidget> helpPanel(const std::string& locale, bool dark, bool rtl,
                                   VelmoraWidgetViewMode screen, int height, double textScale,
                                   std::vector<VelmoraWidgetContentSnapshot> contents,
                                   const std::function<void(PanelScene&)>& act) {
    // The panel experience with the help screen's copy laid over it: only keys starting with
    // "help." or "home.send" come from helpExperience, and the rest stay the panel's.
    auto experience = panelExperience(locale, dark ? VelmoraWidgetColorMode::dark
                                                   : VelmoraWidgetColorMode::light);
    auto values = experience.copy.values();
    const auto help = helpExperience(locale, dark);
    for (const auto& [key, value] : help.copy.values())
        if (key.starts_with("help.") || key.starts_with("home.send"))
            values[key] = value;
    experience.copy = VelmoraWidgetCopy(values);
    // The contents go to the panel in order, one per load, so the retryContent in
    // reloadUnderLastRow shows the second one.
    auto scene = std::make_unique<PanelScene>(std::move(experience), std::vector<VelmoraEvent>{},
                                              teamOnline(), screen, VelmoraColorScheme::light,
                                              height, true, textScale, std::move(contents));
    PanelScene& panel = *scene;
    // The lambda holds the panel by reference; OnActivation is the panel's child and is destroyed
    // with it. act is copied in because the caller's reference may be gone by the time the window
    // activates. Each move gets 100 ms of events before and after it.
    detail::makeQtChild<OnActivation>(panel, [&panel, act] {
        spin(100);
        act(panel);
        spin(100);
    });
    // rightToLeft keeps the same widget, so the activation hook installed above stays in place.
    if (rtl)
        return rightToLeft(std::move(scene));
    return scene;
}

// Sends only the key press, to whichever widget has focus; with nothing focused, no key is sent.
void pressBacktab() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    if (QWidget* focused = QApplication::focusWidget())
        QApplication::sendEvent(focused, &press);
}

/// A help page made long by an open question, scrolled to its end, the keyboard given to the
/// first question's header there, then Backtab to the search field above it.
void backToSearch(PanelScene& panel) {
    // Opening "order-status" makes the page long enough to scroll. Each widget is found by its
    // object name, and a step whose widget is not found is skipped silently, so a renamed object
    // changes the picture without any error.
    panel.controller().toggleFAQ("order-status");
    spin(100);
    if (auto* page = panel.findChild<QAbstractScrollArea*>("velmora.widget.help"))
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    spin(50);
    if (auto* header = panel.findChild<QWidget*>("velmora.widget.help.faq.opening-hours.header"))
        header->setFocus(Qt::TabFocusReason);
    spin(50);
    pressBacktab();
}

/// Home scrolled to its end, then the keyboard on the contact card at its top, as Tab coming
/// round the panel gives it.
void contactFromTheEnd(PanelScene& panel) {
    if (auto* page = panel.findChild<QAbstractScrollArea*>("velmora.widget.home"))
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    spin(50);
    if (auto* card = panel.findChild<QWidget*>("velmora.widget.home.contact"))
        card->setFocus(Qt::TabFocusReason);
}

/// The keyboard on the home card's last row, then a reload that takes that row away.
void reloadUnderLastRow(PanelScene& panel) {
    // The last row is the visible button lowest in the help card; when two rows share a y, the one
    // found first is kept. With no card the list is empty and nothing gets focus.
    QWidget* card = panel.findChild<QWidget*>("velmora.widget.home.help-card");
    QWidget* last = nullptr;
    for (auto* row : card ? card->findChildren<QAbstractButton*>() : QList<QAbstractButton*>{})
        if (row->isVisible() && (!last || row->y() > last->y()))
            last = row;
    if (last)
        last->setFocus(Qt::TabFocusReason);
    spin(50);
    // The reload shows the panel's next content. In the reload-took-row scenes that content has
    // one question and no workflow, so the focused row goes away.
    panel.controller().retryContent();
}

} // namespace

// Every scene is 380 points wide except the Look scenes, which use their own width. Each name
// becomes a PNG file name, and a repeated name would overwrite an earlier picture.
void addHelpScenes(std::vector<Scene>& scenes) {
    // Stores the name, the width 380 and the builder. main runs the builders later, one at a time.
    const auto add = [&](std::string name, std::function<std::unique_ptr<QWidget>()> build) {
        scenes.push_back({std::move(name), 380, std::move(build)});
    };
    // The lambdas capture dark and locale by value because they run after the loop has ended. This
    // loop adds 14 scenes: for each palette, home and results in two locales, plus three help
    // states.
    for (const bool dark : {false, true}) {
        const std::string palette = dark ? "dark" : "light";
        for (const std::string locale : {"en", "de"}) {
            add("home-help-" + palette + "-" + locale,
                [=] { return homeScene(locale, dark, true, false, false); });
            add("help-results-" + palette + "-" + locale,
                [=] { return helpScene(locale, dark, {}); });
        }
        add("help-faq-open-" + palette + "-de",
            [=] { return helpScene("de", dark, {.faq = "order-status"}); });
        add("help-workflow-question-" + palette + "-en",
            [=] { return helpScene("en", dark, {.workflow = "track-order"}); });
        add("help-host-action-failed-" + palette + "-en", [=] {
            return helpScene("en", dark, {.workflow = "track-order", .hostActionFailed = true});
        });
    }
    add("home-help-rtl-light-en",
        [] { return rightToLeft(homeScene("en", false, true, false, false)); });
    add("home-help-rtl-dark-en",
        [] { return rightToLeft(homeScene("en", true, true, false, false)); });
    add("help-faq-long-answer-light-en",
        [] { return helpScene("en", false, {.faq = "order-status", .longAnswer = true}); });
    add("help-faq-long-answer-rtl-dark-en", [] {
        // Turned right to left, the answer breaks its lines again: laid out to its end again.
        auto scene = rightToLeft(
            helpScene("en", true, {.faq = "order-status", .longAnswer = true, .textScale = 1.3}));
        settle(*scene);
        return scene;
    });
    add("header-home-long-greeting-light-de", [] { return longGreetingScene(false, 1); });
    add("header-home-long-greeting-rtl-dark-de",
        [] { return rightToLeft(longGreetingScene(true, 1.3)); });
    for (const bool dark : {false, true})
        add(std::string("help-results-switched-") + (dark ? "dark" : "light") + "-en",
            [=] { return helpScene("en", dark, {.switched = true}); });
    add("help-hostile-texts-light-en", [] { return hostileHelpScene(false); });
    add("help-hostile-texts-dark-en", [] { return hostileHelpScene(true); });
    add("help-control-characters-light-en", [] { return hostileHelpScene(false, true); });
    // A reload that failed over content already shown: the warning and its Try again among the
    // contact card and the help rows.
    for (const bool dark : {false, true})
        for (const std::string locale : {"en", "de"})
            add(std::string("home-reload-failed-") + (dark ? "dark-" : "light-") + locale,
                [=] { return homeScene(locale, dark, true, false, true); });
    add("home-reload-failed-rtl-light-en",
        [] { return rightToLeft(homeScene("en", false, true, false, true)); });
    // withKeyboardOn puts focus on the widget with this object name. Its last argument follows the
    // scene's palette, as in the focus scenes at the end.
    add("home-reload-failed-focus-retry-light-en", [] {
        return withKeyboardOn(homeScene("en", false, true, false, true),
                              "velmora.widget.content.retry", false);
    });
    add("home-no-help-light-en", [] { return homeScene("en", false, false, false, false); });
    add("home-loading-light-en", [] { return homeScene("en", false, true, true, false); });
    add("home-content-error-light-en", [] { return homeScene("en", false, true, true, true); });
    // Both configuration scenes pass an HTTP error, status 500 in light and 403 in dark. homeScene
    // then treats the screen as unconfigured, so help is off as well.
    add("home-configuration-error-light-en", [] {
        return homeScene("en", false, true, false, false,
                         VelmoraError(VelmoraErrorCode::http, 500, std::nullopt, "rejected"));
    });
    add("home-configuration-final-dark-en", [] {
        return homeScene("en", true, true, false, false,
                         VelmoraError(VelmoraErrorCode::http, 403, std::nullopt, "refused"));
    });
    // Neither question's text contains "refund", so the search finds nothing.
    add("help-empty-light-en", [] { return helpScene("en", false, {.query = "refund"}); });
    add("help-loading-light-en",
        [] { return helpScene("en", false, {.loaded = false, .loading = true}); });
    add("help-content-error-dark-en",
        [] { return helpScene("en", true, {.loaded = false, .contentError = true}); });
    add("help-workflow-answer-light-de",
        [] { return helpScene("de", false, {.workflow = "track-order", .step = "answer"}); });
    add("help-workflow-handoff-light-en",
        [] { return helpScene("en", false, {.workflow = "track-order", .step = "handoff"}); });
    add("help-workflow-running-light-en", [] {
        return helpScene("en", false, {.workflow = "track-order", .hostActionPending = true});
    });
    // "gone" is not among the workflow's step ids.
    add("help-workflow-unknown-step-light-en",
        [] { return helpScene("en", false, {.workflow = "track-order", .step = "gone"}); });

    // The keyboard on a scrolled help page, Backtab to the search field from the first question,
    // and on home's last help row when a reload takes it away; light, dark, right to left,
    // narrow at text scale 1.3, and wide.
    struct Look {
        // One look for the panel scenes: name suffix, locale, palette, direction, scene width in
        // points and text scale.
        const char* name;
        const char* locale;
        bool dark, rtl;
        int width;
        double textScale;
    };
    // Five looks, each with two scenes, give 10 panel scenes.
    for (const Look& look :
         {Look{"light-en", "en", false, false, 380, 1}, Look{"dark-en", "en", true, false, 380, 1},
          Look{"rtl-light-en", "en", false, true, 380, 1},
          Look{"narrow-scale-1.3-light-en", "en", false, false, 240, 1.3},
          Look{"wide-dark-en", "en", true, false, 440, 1}}) {
        // The panel is 420 points high, and backToSearch scrolls the page that its opened question
        // makes long.
        scenes.push_back(
            {std::string("panel-help-scrolled-back-to-search-") + look.name, look.width, [look] {
                 return helpPanel(look.locale, look.dark, look.rtl, VelmoraWidgetViewMode::help,
                                  420, look.textScale, {helpContent(look.locale)}, backToSearch);
             }});
        scenes.push_back(
            {std::string("panel-home-reload-took-row-") + look.name, look.width, [look] {
                 // The second load keeps only the first question and drops the workflow, so the
                 // help card's later rows go away. The first load is the full helpContent.
                 auto fewer = helpContent(look.locale);
                 fewer.behavior.faq.resize(1);
                 fewer.behavior.workflows.clear();
                 return helpPanel(look.locale, look.dark, look.rtl, VelmoraWidgetViewMode::home,
                                  560, look.textScale, {helpContent(look.locale), fewer},
                                  reloadUnderLastRow);
             }});
    }

    // A panel so short at text scale 1.3 that home's contact card is taller than the page: the
    // keyboard reaching it from the page's end shows its top and its mark's.
    for (const Look& look : {Look{"light-es", "es", false, false, 240, 1.3},
                             Look{"dark-es", "es", true, false, 240, 1.3},
                             Look{"rtl-light-es", "es", false, true, 240, 1.3}}) {
        // Spanish texts at width 240 and text scale 1.3 make the contact card taller than the
        // 500-point page.
        scenes.push_back(
            {std::string("panel-home-contact-taller-than-page-narrow-scale-1.3-") + look.name,
             look.width, [look] {
                 auto scene =
                     helpPanel(look.locale, look.dark, look.rtl, VelmoraWidgetViewMode::home, 500,
                               look.textScale, {helpContent(look.locale)}, contactFromTheEnd);
                 // As short as a host may hold it: shown, it would take the
                 // height it prefers.
                 scene->setFixedHeight(500);
                 return scene;
             }});
    }

    // The keyboard on a card, a row, a header and an option.
    for (const bool dark : {false, true}) {
        const std::string palette = dark ? "dark" : "light";
        // Each focus scene is built first and then wrapped by withKeyboardOn, which finds its
        // widget by object name.
        add("home-focus-contact-" + palette + "-en", [=] {
            return withKeyboardOn(homeScene("en", dark, true, false, false),
                                  "velmora.widget.home.contact", dark);
        });
        add("help-focus-option-" + palette + "-en", [=] {
            return withKeyboardOn(helpScene("en", dark, {.workflow = "track-order"}),
                                  "velmora.widget.help.workflow-option.shipped", dark);
        });
    }
    // Focus is placed before the direction is turned, so the header's focus mark is drawn in the
    // right-to-left layout.
    add("help-focus-header-rtl-light-en", [] {
        return rightToLeft(withKeyboardOn(helpScene("en", false, {}),
                                          "velmora.widget.help.faq.order-status.header", false));
    });
}

} // namespace velmora::gallery
