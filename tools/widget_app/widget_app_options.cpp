/*
 * Turns the program's arguments into WidgetAppOptions in one left-to-right pass and supplies the
 * usage text. --help is a flag, and every other option takes the next argument as its value.
 * Values are checked as they are read, so an unknown option or a bad value anywhere throws even
 * when --help is also given. Only after the pass are the arguments beside --help, or the service
 * options, judged. A repeated option keeps its last value.
 */
#include "widget_app_options.hpp"

#include "command_line.hpp"
#include "service_options.hpp"

#include <stdexcept>

namespace velmora::widget_app {

WidgetAppOptions parseWidgetAppOptions(const std::vector<std::string>& arguments) {
    WidgetAppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (tools::isHelp(name)) {
            options.help = true;
            continue;
        }
        // Every other option takes a value, and none an empty one.
        const auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(tools::missingValue(name));
            if (arguments[i + 1].empty())
                throw std::invalid_argument(tools::emptyValue(name));
            return arguments[++i];
        };
        if (name == "--origin")
            options.origin = value();
        else if (name == "--integration")
            options.integrationId = value();
        else if (name == "--account")
            options.accountScope = value();
        else if (name == "--locale") {
            options.locale = value();
            // Checked as soon as it is read, so "--locale fr" fails here even when --help is also
            // given.
            if (options.locale != "en" && options.locale != "de" && options.locale != "es" &&
                options.locale != "uk")
                throw std::invalid_argument("The widget has texts for en, de, es and uk, not " +
                                            options.locale + ".");
        } else if (name == "--token")
            options.token = value();
        else if (name == "--screenshot") {
            // The directory is neither checked nor created here.
            options.screenshotDirectory = value();
        } else if (name == "--scheme") {
            const std::string scheme = value();
            if (scheme == "dark")
                options.scheme = VelmoraColorScheme::dark;
            else if (scheme == "light")
                options.scheme = VelmoraColorScheme::light;
            else
                throw std::invalid_argument("--scheme is dark or light, not " + scheme + ".");
        } else
            throw std::invalid_argument(tools::unknownOption(name));
    }
    // With --help the service options are never judged; whether "--help --origin x" is accepted is
    // left to besideHelp.
    if (options.help) {
        if (auto mistake = tools::besideHelp(arguments))
            throw std::invalid_argument(*mistake);
        return options;
    }
    // Reached only without --help. When --integration or --account is absent, their defaults are
    // judged here too.
    if (auto why = tools::refusedServiceOptions(options.origin, options.integrationId,
                                                options.accountScope))
        throw std::invalid_argument(*why);
    return options;
}

// Keep this text in step with the options parsed above and with the locales and schemes they
// accept.
std::string widgetAppUsage() {
    return "usage: velmora-widget [options]\n"
           "\n"
           "A small host window with the widget's launcher. Without --origin the widget talks to\n"
           "the local widget service, started in-process. The window shows at once with the\n"
           "widget's packaged design and takes the service's design when it arrives.\n"
           "\n"
           "  --origin URL        the widget service to talk to\n"
           "                      (default: the local service, started in-process)\n"
           "  --integration ID    integration identifier (default: local-demo)\n"
           "  --account SCOPE     account scope (default: demo-account)\n"
           "  --locale L          the widget's locale: en, de, es or uk (default: en)\n"
           "  --token T           authorization token (default: demo-token)\n"
           "  --scheme S          draw the window and the widget dark or light\n"
           "                      (default: the desktop's scheme)\n"
           "  --screenshot DIR    render the opened widget's screens (home, a conversation,\n"
           "                      help, an error) to PNG files in DIR without a display, then\n"
           "                      exit; when the service cannot be reached, render what the\n"
           "                      widget shows and exit with status 1\n"
           "                      (default: show the window on the display)\n"
           "  --help              this text\n"
           "\n"
           "Showing the window needs a display (DISPLAY or WAYLAND_DISPLAY); --screenshot does\n"
           "not.\n";
}

} // namespace velmora::widget_app
