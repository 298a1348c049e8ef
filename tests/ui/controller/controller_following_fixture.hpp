#pragma once

#include "controller_conversation_support.hpp"
#include "controller_open_widget_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace velmora::testing {

/// An open widget whose conversation the test scripts; the scripted client's poll interval is
/// one second, and each refresh answers (and announces) `conversation`, or, while
/// `readFailure` is set, reports and throws it as the client does.
class FollowingFixture : public OpenWidgetFixture {
protected:
    void SetUp() override {
        client->onRefresh = [this]() -> asio::awaitable<VelmoraSnapshot> {
            if (holdReads)
                co_await readGate.wait();
            if (readFailure) {
                client->emit(event::error{*readFailure});
                throw *readFailure;
            }
            client->emit(event::snapshot(conversation));
            co_return conversation;
        };
        client->onResetSession = [this]() -> asio::awaitable<void> {
            client->session.reset();
            client->emit(event::sessionCleared{});
            co_return;
        };
        controller = openController();
    }

    void announce(const std::string& supportState) {
        conversation.support = VelmoraSupport{supportState, {}, {}, {}, {}, {}};
        client->emit(event::snapshot(conversation));
        drain(io);
    }
    /// A message of `author` ("teammate", "ai", "customer") joins the service's conversation.
    void writes(const std::string& author, const std::string& text = "Any words.") {
        VelmoraMessage message = conversation.messages.back();
        message.id = "m-" + std::to_string(conversation.messages.size());
        message.direction = author == "customer" ? "outbound" : "inbound";
        message.authorKind = author;
        message.bodyText = text;
        conversation.messages.push_back(message);
        conversation.conversationRevision = conversation.messages.size();
    }
    void teammateWrites() { writes("teammate"); }
    /// The controller shows a message of the visitor with `text`.
    bool showsVisitorsMessage(const std::string& text) const {
        const auto& shown = controller->messages();
        return std::any_of(shown.begin(), shown.end(), [&](const VelmoraMessage& m) {
            return m.direction == "outbound" && m.bodyText == text;
        });
    }
    bool showsTeammate() const {
        const auto& shown = controller->messages();
        return !shown.empty() && shown.back().authorKind == "teammate";
    }
    /// A wait for the assistant that runs out.
    static auto failWaiting() {
        return [](double, std::optional<std::int64_t>) -> asio::awaitable<VelmoraSnapshot> {
            throw VelmoraError(VelmoraErrorCode::network,
                               "Assistant response did not arrive before the timeout.");
            co_return VelmoraSnapshot{};
        };
    }
    long reads() const { return std::count(client->calls.begin(), client->calls.end(), "refresh"); }
    void advance(std::chrono::milliseconds time) {
        clock->advance(time);
        drain(io);
    }
    /// Lets `time` pass a second at a time, so that every read due in it happens.
    void pass(std::chrono::seconds time) {
        for (std::chrono::seconds passed{0}; passed < time; passed += std::chrono::seconds(1)) {
            advance(std::chrono::seconds(1));
        }
    }

    std::shared_ptr<VelmoraWidgetController> controller;
    VelmoraSnapshot conversation = snapshotWithMessages(2);
    bool holdReads = false;
    Gate readGate;
    std::optional<VelmoraError> readFailure;
};

} // namespace velmora::testing
