// A mistake in the host's own code is refused with the exception type the README names: the Qt
// classes refuse a null controller, client, platform settings or page with
// std::invalid_argument, while options the widget is built from are checked like the client's
// and refused with VelmoraError (invalidConfig). A host that catches one type must not meet the
// other.
#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "velmora/error.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_client.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "velmora/ui/widget_launcher.hpp"
#include "velmora/ui/widget_runtime_policy.hpp"
#include "velmora/ui/widget_view.hpp"

#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// The exception type a case expects; the catch blocks compare it with the type actually caught.
enum class Thrown { invalidArgument, invalidConfig };

// Each case does one host mistake inside a lambda. The test checks the thrown type, then the exact
// message, and for VelmoraError also the code.
TEST(HostMistakesTest, EachIsRefusedWithTheTypeTheReadmeNames) {
    VelmoraQtExecutionContext qtContext;
    const auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    const std::shared_ptr<VelmoraWidgetController> noController;
    // The page is pushed before the cases run, so the "pushed twice" case meets a page that is
    // already on the stack.
    VelmoraWidgetNavigationStack stack;
    QWidget page;
    stack.push(&page);

    struct Case {
        const char* name;
        std::function<void()> mistake;
        Thrown thrown;
        std::string message;
    };
    // View and screen share one message, and launcher and container share another. The two
    // controller cases pass options without a client and expect invalidConfig, not
    // invalid_argument.
    const Case cases[] = {
        {"a view without a controller",
         [&] { VelmoraWidgetView view(noController, fixtures::experience("en"), settings); },
         Thrown::invalidArgument, "VelmoraWidgetView needs a controller"},
        {"a screen without a controller",
         [&] { VelmoraWidgetScreen screen(noController, fixtures::experience("en"), settings); },
         Thrown::invalidArgument, "VelmoraWidgetView needs a controller"},
        {"a launcher without a controller",
         [&] {
             // The object exists only inside the lambda, so a throwing constructor leaves nothing
             // behind for the next case.
             VelmoraWidgetLauncher launcher(noController, fixtures::experience("en"), settings);
         },
         Thrown::invalidArgument, "The widget needs a controller."},
        {"a container without a controller",
         [&] {
             VelmoraWidgetContainer container(noController, fixtures::experience("en"), settings);
         },
         Thrown::invalidArgument, "The widget needs a controller."},
        {"an adapter without a client", [] { VelmoraClientWidgetAdapter adapter(nullptr); },
         Thrown::invalidArgument, "VelmoraClientWidgetAdapter needs a client"},
        {"a runtime policy without platform settings",
         [] { VelmoraWidgetRuntimePolicy policy(nullptr); }, Thrown::invalidArgument,
         "VelmoraWidgetRuntimePolicy needs platform settings"},
        {"a null page pushed", [&] { stack.push(nullptr); }, Thrown::invalidArgument,
         "A navigation stack cannot push a null page."},
        {"a page pushed twice", [&] { stack.push(&page); }, Thrown::invalidArgument,
         "The page is already on this navigation stack."},
        {"a view controller without a client",
         [&] {
             // The options name an experience but no client, so the client check is what refuses
             // them.
             VelmoraWidgetViewController vc(qtContext.get_executor(),
                                            {.experience = fixtures::experience("en")});
         },
         Thrown::invalidConfig, "client is required."},
        {"a controller without a client",
         [&] { VelmoraWidgetController::create(qtContext.get_executor(), {}); },
         Thrown::invalidConfig, "client is required."},
    };
    // A case that throws nothing fails with "accepted". One that throws goes to the first catch
    // clause whose type matches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.mistake();
            ADD_FAILURE() << "accepted";
        } catch (const VelmoraError& error) {
            // Catching VelmoraError is correct only for cases expecting invalidConfig, and the
            // message is printed if a case expected the other type.
            EXPECT_EQ(c.thrown, Thrown::invalidConfig) << "VelmoraError: " << error.message();
            EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig);
            EXPECT_EQ(error.message(), c.message);
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(c.thrown, Thrown::invalidArgument)
                << "std::invalid_argument: " << error.what();
            // The what() text must match the expected message exactly.
            EXPECT_EQ(std::string(error.what()), c.message);
        } catch (const std::exception& error) {
            // Any other std::exception counts as a third type, one the host would not expect.
            ADD_FAILURE() << "another type: " << error.what();
        }
    }
    // The refused pushes left the stack as it was.
    EXPECT_EQ(stack.count(), 1);
    // Neither the null push nor the duplicate push changed the stack's top.
    EXPECT_EQ(stack.top(), &page);
}

} // namespace
} // namespace velmora
