// Runs the view tests inside one QApplication, on the offscreen platform unless told otherwise,
// with the keyboard watched in every test.
#include "ui/keyboard_watch.hpp"
#include "ui/keyboard_watch_finish.hpp"

#include <gtest/gtest.h>

namespace {

class KeyboardWatchPerTest : public testing::EmptyTestEventListener {
public:
    explicit KeyboardWatchPerTest(velmora::testing::KeyboardWatch& watch) : watch_(watch) {}
    void OnTestStart(const testing::TestInfo&) override { watch_.reset(); }
    // Whatever is still waiting is judged before the next test starts, never dropped.
    void OnTestEnd(const testing::TestInfo&) override {
        watch_.finish();
        watch_.reset();
    }

private:
    velmora::testing::KeyboardWatch& watch_;
};

} // namespace

void velmora::testing::finishKeyboardWatch() {
    if (auto* app = dynamic_cast<WatchedApplication*>(QCoreApplication::instance()))
        app->watch().finish();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::testing::WatchedApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // gtest owns and deletes its listeners.
    testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<KeyboardWatchPerTest>(app.watch()).release());
    return RUN_ALL_TESTS();
}
