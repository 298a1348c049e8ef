#include "screenshots.hpp"

#include "error_log.hpp"

#include "velmora/ui/observation.hpp"
#include "velmora/ui/widget_view.hpp"
#include "widget_service.hpp"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::widget_app {

namespace {

constexpr int kStepTimeoutMilliseconds = 30000;
/// The launcher is drawn in the service's design when it comes by then; the widget's own
/// configuration load does not wait for it. (The local service answers in milliseconds.)
constexpr int kDesignWaitMilliseconds = 5000;
/// Longer than one request may live, so that the widget's own failure is what ends the wait
/// for its first screen, not this one.
constexpr int kFirstScreenTimeoutMilliseconds = 40000;

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void waitFor(const std::string& what, const std::function<bool()>& done,
             int timeoutMilliseconds = kStepTimeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    // Wakes the wait below at least this often, so that a condition no event announces (a
    // client's answer) is seen without spinning.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (timer.elapsed() > timeoutMilliseconds)
            throw StepFailed("timed out waiting for " + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

template <class T = QWidget> T* find(QWidget& root, const std::string& name) {
    return root.findChild<T*>(QString::fromStdString(name));
}

bool visible(QWidget& root, const std::string& name) {
    auto* widget = find(root, name);
    return widget && widget->isVisible();
}

void click(QWidget& root, const std::string& name) {
    auto* button = find<QAbstractButton>(root, name);
    waitFor(name, [&] {
        button = find<QAbstractButton>(root, name);
        return button && button->isVisible() && button->isEnabled();
    });
    button->click();
}

bool hasReplyAfter(const VelmoraWidgetController& controller, std::size_t count) {
    const auto& messages = controller.messages();
    for (std::size_t i = count; i < messages.size(); ++i)
        if (messages[i].authorKind == "ai" || messages[i].authorKind == "teammate")
            return true;
    return false;
}

/// The widget has drawn what its controller published and nothing on it is moving: two turns
/// of the event loop brought no change of the controller's state (its views redraw on the turn
/// after a change), and no screen change or scroll is running (the spinners, which never end,
/// do not count).
void settle(QWidget& widget, VelmoraWidgetController& controller) {
    int changes = 0;
    const VelmoraObservation observation =
        controller.observe([&changes](VelmoraWidgetProperty) { ++changes; });
    int seen = -1;
    int quietTurns = 0;
    waitFor("the widget to settle", [&] {
        quietTurns = changes == seen ? quietTurns + 1 : 0;
        seen = changes;
        const auto animations = widget.findChildren<QAbstractAnimation*>();
        return quietTurns >= 2 &&
               std::none_of(animations.begin(), animations.end(), [](auto* animation) {
                   return animation->state() == QAbstractAnimation::Running &&
                          animation->loopCount() >= 0;
               });
    });
}

void saveNow(QWidget& widget, const std::filesystem::path& file, std::ostream& out) {
    if (!widget.grab().toImage().save(QString::fromStdString(file.string()), "PNG"))
        throw StepFailed("could not write " + file.string());
    out << file.string() << std::endl;
}

void save(QWidget& widget, VelmoraWidgetController& controller, const std::filesystem::path& file,
          std::ostream& out) {
    settle(widget, controller);
    saveNow(widget, file, out);
}

void send(VelmoraWidgetViewController& widget, const std::string& text) {
    click(widget, "velmora.widget.tab.messages");
    waitFor("the composer", [&] { return visible(widget, "velmora.widget.message"); });
    widget.widgetController()->updateDraft(text);
    click(widget, "velmora.widget.send");
}

/// Why the widget cannot show the service's content: its configuration or its help content
/// failed to load (the service is unreachable or refuses), or nothing.
std::optional<VelmoraError> serviceFailure(const VelmoraWidgetController& controller) {
    if (controller.isLoadingConfiguration() || controller.content().isLoading)
        return std::nullopt;
    if (controller.error())
        return controller.error();
    return controller.content().error;
}

/// What the pictures' visitor writes, in the widget's locale.
struct VisitorTexts {
    const char* locale;
    const char* question;
    const char* failing;
};

constexpr VisitorTexts kVisitorTexts[] = {
    {"en", "Where is my order 1001?", "Can I change the delivery address?"},
    {"de", "Wo ist meine Bestellung 1001?", "Kann ich die Lieferadresse ändern?"},
    {"es", "¿Dónde está mi pedido 1001?", "¿Puedo cambiar la dirección de entrega?"},
    {"uk", "Де моє замовлення 1001?", "Чи можна змінити адресу доставки?"},
};

const VisitorTexts& visitorTexts(const std::string& locale) {
    for (const auto& texts : kVisitorTexts)
        if (locale == texts.locale)
            return texts;
    return kVisitorTexts[0];
}

} // namespace

int takeScreenshots(HostWindow& host, tools::WidgetService* service,
                    const std::filesystem::path& directory, std::ostream& out, std::ostream& err) {
    try {
        std::filesystem::create_directories(directory);
        host.show();
        try {
            waitFor(
                "the service's design", [&] { return host.designSettled(); },
                kDesignWaitMilliseconds);
        } catch (const StepFailed&) {
            // A service that does not answer would hold the widget's own first answer (and its
            // error) back by as long again.
            err << "warning: the service's design did not come within "
                << kDesignWaitMilliseconds / 1000 << " s; showing the default design" << std::endl;
        }
        waitFor("the window's text", [&] { return host.hasText(); });
        save(host, *host.widget().widgetController(), directory / "launcher.png", out);

        auto& widget = host.widget();
        auto& controller = *widget.widgetController();
        host.launcher().click();
        waitFor("the widget to open", [&] { return widget.isVisible() && controller.isOpen(); });
        std::optional<VelmoraError> failure;
        try {
            waitFor(
                "the home screen",
                [&] {
                    failure = serviceFailure(controller);
                    return failure ||
                           (visible(widget, "velmora.widget.tab.home") &&
                            !controller.content().isLoading && controller.content().snapshot);
                },
                kFirstScreenTimeoutMilliseconds);
        } catch (const StepFailed&) {
            // What the widget shows after waiting that long is the picture wanted.
            saveNow(widget, directory / "home.png", out);
            throw;
        }
        save(widget, controller, directory / "home.png", out);
        if (failure) {
            err << "error: screenshot: the widget shows an error instead of its home screen ("
                << errorText(*failure) << "); home.png shows it" << std::endl;
            return EXIT_FAILURE;
        }

        const std::size_t before = controller.messages().size();
        const auto& texts = visitorTexts(widget.experience().locale);
        send(widget, texts.question);
        waitFor("the assistant's answer", [&] { return hasReplyAfter(controller, before); });
        save(widget, controller, directory / "conversation.png", out);

        click(widget, "velmora.widget.tab.help");
        waitFor("the help screen",
                [&] { return controller.screen() == VelmoraWidgetViewMode::help; });
        save(widget, controller, directory / "help.png", out);

        if (service) {
            service->failNext(503, "service_unavailable", std::nullopt,
                              tools::FaultScope{"POST", "/api/widget/v1/sessions/s_"});
            send(widget, texts.failing);
            waitFor("the error row", [&] {
                return visible(widget, "velmora.widget.error") && !controller.mutationInFlight();
            });
            save(widget, controller, directory / "error.png", out);
        } else {
            err << "error.png: only the local widget service can be told to fail a send; "
                   "skipped with --origin"
                << std::endl;
        }
        // The widget's own close button hands it back to the host: the launcher returns.
        click(widget, "velmora.widget.close");
        waitFor("the widget to close", [&] {
            return !widget.isVisible() && !controller.isOpen() && host.launcher().isVisible();
        });
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        err << "error: screenshot: " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
}

} // namespace velmora::widget_app
