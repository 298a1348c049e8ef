/*
 * Checks the controller's runtime pieces on a bare io_context that the test turns by hand with
 * drain. A main task has its body posted rather than run inside start, and it can be awaited and
 * cancelled. A manual clock ends sleeps only when the test advances time. The controller's
 * observers hear each assignment before the value is stored, and they may cancel observers,
 * register new ones or drop the controller while being told. The controllers here use a scripted
 * client and a draft store without a file.
 */
#include "controller_test_support.hpp"

#include "velmora/ui/main_task.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace velmora::testing {
namespace {

TEST(MainTaskTest, RunsPostedNeverInsideTheCallerAndCanBeAwaited) {
    asio::io_context io;
    std::vector<std::string> order;
    // start only posts the body: "caller" is pushed after start returns, yet the expected order
    // puts it first, so the body cannot have run inside start.
    auto task = VelmoraMainTask::start(io.get_executor(), [&]() -> asio::awaitable<void> {
        order.push_back("task");
        co_return;
    });
    order.push_back("caller");
    bool waited = false;
    // The awaiting coroutine holds its own copy of the task handle; waited turns true only once
    // the body has finished and drain has run the wait's continuation.
    asio::co_spawn(
        io,
        [&, task]() -> asio::awaitable<void> {
            co_await task.wait();
            waited = true;
        },
        asio::detached);
    drain(io);
    EXPECT_EQ(order, (std::vector<std::string>{"caller", "task"}));
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(waited);
}

TEST(MainTaskTest, CancellingWakesTheAwaitedSleepAndABodyNeverStartedNeverRuns) {
    asio::io_context io;
    VelmoraManualWidgetClock clock;
    bool cancelledSeen = false;
    auto sleeping = VelmoraMainTask::start(io.get_executor(), [&]() -> asio::awaitable<void> {
        try {
            co_await clock.sleep(std::chrono::seconds(30));
        } catch (...) {
            cancelledSeen = isCancellation(std::current_exception());
        }
    });
    // The first drain lets the body reach its sleep; one pending sleep shows it is suspended
    // there, not finished, when cancel comes.
    drain(io);
    EXPECT_EQ(clock.pendingSleeps(), 1u);
    // The cancel must reach the suspended sleep as an exception that isCancellation recognises;
    // the body catches it and ends normally, so the task counts as finished.
    sleeping.cancel();
    drain(io);
    EXPECT_TRUE(cancelledSeen);
    EXPECT_TRUE(sleeping.isFinished());

    bool ran = false;
    auto never = VelmoraMainTask::start(io.get_executor(), [&]() -> asio::awaitable<void> {
        ran = true;
        co_return;
    });
    // Cancelled before any drain, the posted body is never entered, yet the task still reports
    // itself finished.
    never.cancel();
    drain(io);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(never.isFinished());
}

TEST(MainTaskTest, ATaskThatEndsItselfBeforeItEverSuspendsFinishesQuietly) {
    // Work that finishes at once and, finishing, cancels its own task (as a handler that answers
    // at once ends its own request) must not throw out of the executor's run.
    asio::io_context io;
    // The task sits in a shared optional so its own body can reach the handle; the lambda's copy
    // of self keeps that optional alive while the body runs, and reset releases the test's
    // reference at the end.
    auto self = std::make_shared<std::optional<VelmoraMainTask>>();
    bool ran = false;
    *self = VelmoraMainTask::start(io.get_executor(), [&, self]() -> asio::awaitable<void> {
        ran = true;
        (*self)->cancel();
        co_return;
    });
    EXPECT_NO_THROW(drain(io));
    EXPECT_TRUE(ran);
    EXPECT_TRUE((*self)->isFinished());
    self->reset();
}

TEST(ManualClockTest, SleepsEndWhenTheTestMovesTimeNotBefore) {
    asio::io_context io;
    VelmoraManualWidgetClock clock;
    const auto start = clock.now();
    std::vector<int> woke;
    // The 30-second sleep is spawned before the 10-second one, so waking order has to follow the
    // clock rather than spawn order.
    for (int seconds : {30, 10}) {
        asio::co_spawn(
            io,
            [&, seconds]() -> asio::awaitable<void> {
                co_await clock.sleep(std::chrono::seconds(seconds));
                woke.push_back(seconds);
            },
            asio::detached);
    }
    drain(io);
    // At 29 seconds only the 10-second sleep is due; one more second reaches 30, and now() has
    // moved by the sum of both advances, 30 seconds.
    clock.advance(std::chrono::seconds(29));
    drain(io);
    EXPECT_EQ(woke, std::vector<int>{10});
    clock.advance(std::chrono::seconds(1));
    drain(io);
    EXPECT_EQ(woke, (std::vector<int>{10, 30}));
    EXPECT_EQ(clock.now() - start, std::chrono::seconds(30));
}

TEST(ObservationTest, ObserversHearBeforeEachAssignmentEvenOfTheSameValue) {
    asio::io_context io;
    auto controller = VelmoraWidgetController::create(
        io.get_executor(), {.client = std::make_shared<ScriptedWidgetClient>(),
                            .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    std::vector<std::string> seen;
    auto all =
        controller->observe([&](VelmoraWidgetProperty) { seen.push_back(controller->draft()); });
    int draftOnly = 0;
    auto one = controller->observe(VelmoraWidgetProperty::draft,
                                   [&](VelmoraWidgetProperty) { ++draftOnly; });
    int openOnly = 0;
    auto other = controller->observe(VelmoraWidgetProperty::isOpen,
                                     [&](VelmoraWidgetProperty) { ++openOnly; });
    controller->setDraft("a");
    // Assigning the same value again still notifies: draftOnly reaches two, while the isOpen
    // observer stays at zero.
    controller->setDraft("a");
    EXPECT_EQ(seen, (std::vector<std::string>{"", "a"})); // the old value is still readable
    EXPECT_EQ(draftOnly, 2);
    EXPECT_EQ(openOnly, 0);
    one.cancel();
    controller->setDraft("b");
    EXPECT_EQ(draftOnly, 2);
}

TEST(ObservationTest, ObserversMayCancelAndRegisterObserversWhileBeingNotified) {
    asio::io_context io;
    auto controller = VelmoraWidgetController::create(
        io.get_executor(), {.client = std::make_shared<ScriptedWidgetClient>(),
                            .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    std::vector<std::string> calls;
    VelmoraObservation second;
    VelmoraObservation late;
    VelmoraObservation first = controller->observe([&](VelmoraWidgetProperty) {
        calls.push_back("first");
        first.cancel();  // itself
        second.cancel(); // a later one: not called any more
        late = controller->observe([&](VelmoraWidgetProperty) { calls.push_back("late"); });
        controller->setDraft("nested"); // re-entering the controller
    });
    second = controller->observe([&](VelmoraWidgetProperty) { calls.push_back("second"); });
    // Trace: setDraft("x") calls first, which cancels itself and second, registers late, then
    // calls setDraft("nested"), which reaches only late; the outer assignment then stores "x" over
    // "nested". Afterwards setDraft("y") reaches late alone.
    controller->setDraft("x");
    // The nested assignment notified "late" only; the outer one then stored its value.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
    EXPECT_EQ(controller->draft(), "x");
    calls.clear();
    controller->setDraft("y");
    EXPECT_EQ(calls, std::vector<std::string>{"late"});
}

TEST(ObservationTest, AnObserverMayDropTheLastReferenceToTheController) {
    asio::io_context io;
    auto controller = VelmoraWidgetController::create(
        io.get_executor(), {.client = std::make_shared<ScriptedWidgetClient>(),
                            .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    std::weak_ptr<VelmoraWidgetController> weak = controller;
    // The observer resets the test's only strong reference inside mount's notification;
    // weak.lock() keeps the controller alive just for the mount call, and expired after drain
    // shows nothing else still owns it.
    auto observation = controller->observe(VelmoraWidgetProperty::isMounted,
                                           [&](VelmoraWidgetProperty) { controller.reset(); });
    weak.lock()->mount();
    drain(io);
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace velmora::testing
