// Renders every view of the widget in fixture states to PNG files, for people to look at:
//   velmora-gallery [FOLDER]
#include "command_line.hpp"
#include "gallery.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed to standard output only when a help flag is given and besideHelp finds nothing wrong
// with the arguments beside it.
constexpr const char* kUsage =
    "usage: velmora-gallery [FOLDER]\n"
    "\n"
    "Renders every view of the widget in fixture states to PNG files in FOLDER (default:\n"
    "\"gallery\" in the current directory, created when missing), without a display.\n"
    "\n"
    "  --help    this text\n";

} // namespace

int main(int argc, char** argv) {
    // Read before Qt starts, so that --help needs no platform and no option becomes a folder.
    std::optional<std::string_view> folderArgument;
    bool help = false;
    // Every argument is classed in one pass. A help flag is only noted, so a later mistake still
    // ends the run. Anything starting with "-", even a lone "-", is an unknown option. The first
    // plain word is the folder, and a second word or an empty one is a mistake.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (velmora::tools::isHelp(argument)) {
            help = true;
            continue;
        }
        std::string sentence;
        if (argument.starts_with("-"))
            sentence = velmora::tools::unknownOption(argument);
        else if (folderArgument)
            sentence =
                "The gallery writes to one folder; " + std::string(argument) + " is a second one.";
        else if (argument.empty())
            sentence = "The folder name is empty.";
        // The first mistake found ends the run with the exit code that reportCommandLineMistake
        // returns. Only an argument that passed all three checks becomes the folder.
        if (!sentence.empty())
            return velmora::tools::reportCommandLineMistake(std::cerr, "velmora-gallery", sentence);
        folderArgument = argument;
    }
    // Help is handled after the loop so that besideHelp gets the whole argument list. For example,
    // with `--help out`, the word out was already taken as the folder and besideHelp still decides
    // about it.
    if (help) {
        if (auto mistake =
                velmora::tools::besideHelp(std::vector<std::string_view>(argv + 1, argv + argc)))
            return velmora::tools::reportCommandLineMistake(std::cerr, "velmora-gallery", *mistake);
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A platform the caller set is kept; otherwise Qt runs offscreen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is given only the program name, so it never reads the folder as one of its own options.
    // qtArgc lives in main because QApplication keeps a reference to it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QString folder =
        folderArgument ? QString::fromLocal8Bit(folderArgument->data(),
                                                static_cast<qsizetype>(folderArgument->size()))
                       : QStringLiteral("gallery");
    // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const std::vector<velmora::gallery::Scene> scenes = velmora::gallery::everyScene();
    int failures = 0;
    // A scene that cannot be saved is reported and counted, and the rest are still written. The
    // summary prints the number of scenes, not of files written, and the exit code is 1 when any
    // save failed.
    for (const auto& scene : scenes) {
        const auto widget = velmora::gallery::showScene(scene);
        const QImage image = widget->grab().toImage();
        const QString path = folder + "/" + QString::fromStdString(scene.name) + ".png";
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    std::printf("%zu scenes written to %s\n", scenes.size(), qPrintable(folder));
    return failures == 0 ? 0 : 1;
}
