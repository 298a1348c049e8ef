// Opening the widget from its launcher with the keyboard hands the keyboard into the panel, and
// closing it gives it back to the launcher, whatever the host lets the widget do itself.
#include "platform/qt_child.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_launcher.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora {
namespace {

std::string focusedName() {
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        return "<none>";
    return widget->objectName().isEmpty() ? widget->metaObject()->className()
                                          : widget->objectName().toStdString();
}

class ContainerKeyboardTest : public testing::ServicePanelFixture {
protected:
    ~ContainerKeyboardTest() override {
        // The container ends its controller: it goes before the fixture winds the rest down.
        detail::destroyQtChild(container);
        controller.reset();
    }

    /// A host window: a button, the container, a button.
    void showHost(bool hostCloses) {
        if (hostCloses)
            controller->setOnHostClose([this] { controller->close(); });
        window = std::make_unique<QWidget>();
        auto* column = detail::makeQtChild<QVBoxLayout>(window.get());
        before = detail::makeQtChild<QPushButton>("Before", window.get());
        column->addWidget(before);
        container = detail::makeQtChild<VelmoraWidgetContainer>(
            controller, fixtures::experience("en"),
            std::make_shared<VelmoraFixedPlatformSettings>(), window.get());
        column->addWidget(container, 1);
        after = detail::makeQtChild<QPushButton>("After", window.get());
        column->addWidget(after);
        window->resize(420, 760);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    bool inPanel() const {
        QWidget* focused = QApplication::focusWidget();
        return focused && container->isAncestorOf(focused) && focused != &container->launcher();
    }

    std::unique_ptr<QWidget> window;
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
    VelmoraWidgetContainer* container = nullptr;
};

TEST_F(ContainerKeyboardTest, SpaceOnTheLauncherHandsTheKeyboardInAndClosingGivesItBack) {
    for (const bool hostCloses : {false, true}) {
        SCOPED_TRACE(hostCloses ? "the header shows a close button" : "no close button");
        if (container) {
            detail::destroyQtChild(container);
            controller = VelmoraWidgetController::create(
                qtContext.get_executor(),
                {.client = client, .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        }
        ASSERT_NO_FATAL_FAILURE(showHost(hostCloses));
        auto& launcher = container->launcher();
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening + 1));
            ASSERT_TRUE(testing::processEventsUntil([&] { return launcher.isVisible(); }));
            launcher.setFocus(Qt::TabFocusReason);
            QTest::keyClick(&launcher, Qt::Key_Space);
            // The panel's tabs come with the service's answer: the keyboard follows them in.
            ASSERT_TRUE(testing::processEventsUntil([&] {
                auto* tab = container->findChild<QWidget*>("velmora.widget.tab.home");
                return tab && tab->isVisible() && inPanel();
            })) << "the keyboard is on "
                << focusedName();
            testing::drainEvents();
            EXPECT_TRUE(inPanel()) << focusedName();

            if (hostCloses) {
                // The header's close button, reached by the keyboard, closes through the host.
                auto* close = container->findChild<QWidget*>("velmora.widget.close");
                ASSERT_TRUE(close && close->isVisible());
                close->setFocus(Qt::TabFocusReason);
                testing::drainEvents();
                ASSERT_EQ(focusedName(), "velmora.widget.close");
                QTest::keyClick(close, Qt::Key_Space);
            } else {
                controller->close();
            }
            ASSERT_TRUE(testing::processEventsUntil([&] { return launcher.isVisible(); }));
            testing::drainEvents();
            EXPECT_EQ(QApplication::focusWidget(), &launcher) << focusedName();
        }
    }
}

} // namespace
} // namespace velmora
