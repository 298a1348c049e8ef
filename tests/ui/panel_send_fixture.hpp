#pragma once

#include "ui/service_client_fixture.hpp"
#include "views/transcript/message_text_view.hpp"

#include <QString>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <utility>

namespace velmora::testing {

/// The whole panel over the real client and the local widget service, as a visitor sends
/// through it: typing, Send, the window minimised and restored, and what the service holds.
class PanelSendFixture : public ServicePanelFixture {
protected:
    detail::VelmoraMessageTextView* input() {
        return find<detail::VelmoraMessageTextView>("velmora.widget.message");
    }
    bool composerReady() { return input() && input()->isVisible() && !input()->isReadOnly(); }
    /// Types `text` into the composer once it takes typing, and presses Send.
    void typeAndSend(const std::string& text) {
        ASSERT_TRUE(processEventsUntil([&] { return composerReady(); }));
        input()->setFocus();
        QTest::keyClicks(input(), QString::fromStdString(text));
        click("velmora.widget.send");
    }
    /// Minimises the panel's window and brings it back, as the visitor's desktop does.
    void minimiseAndRestore(const std::function<void()>& whileMinimised) {
        view->setWindowState(Qt::WindowMinimized);
        drainEvents();
        ASSERT_FALSE(controller->isForeground());
        whileMinimised();
        view->setWindowState(Qt::WindowNoState);
        drainEvents();
        ASSERT_TRUE(controller->isForeground());
    }
    /// The customer messages with `text` the service holds in the client's session, and the
    /// files they carry.
    std::pair<int, std::size_t> heldByService(const std::string& text) {
        auto read = client->refresh(boost::asio::use_future);
        processEventsUntil(
            [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        std::pair<int, std::size_t> held{0, 0};
        for (const auto& message : read.get().messages) {
            if (message.authorKind == "customer" && message.bodyText == text) {
                ++held.first;
                held.second += message.attachments ? message.attachments->size() : 0;
            }
        }
        return held;
    }
};

} // namespace velmora::testing
