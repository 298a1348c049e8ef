// velmora-demo: one conversation with the widget API through the SDK's public client.

#include "command_line.hpp"
#include "demo_options.hpp"
#include "demo_run.hpp"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

// An `invalid_argument` from parsing is reported as a command-line mistake, and that report's
// status is returned. With --help, the usage text is printed and the program exits successfully
// without running anything.
int main(int argc, char** argv) {
    using namespace velmora::demo;
    DemoOptions options;
    try {
        options = parseDemoOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        return velmora::tools::reportCommandLineMistake(std::cerr, "velmora-demo", error.what());
    }
    if (options.help) {
        std::cout << demoUsage();
        return EXIT_SUCCESS;
    }
    return runDemo(options, std::cin, std::cout, std::cerr);
}
