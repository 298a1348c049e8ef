// Reads the host-action completion that the README's bridge snippet passes to
// `performLocalOperation` (its raw string pieces joined, as the compiler joins them) and fails
// unless the codec takes it as a well-formed completion: a snippet that compiles can still hand
// over text that every wrapper copying it would have refused.
#include <velmora/error.hpp>
#include <velmora/host_actions.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: readme_bridge_completion README.md\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream read;
    read << file.rdbuf();
    const std::string readme = read.str();
    const std::string call = "performLocalOperation(";
    const auto at = readme.find(call);
    if (!file || at == std::string::npos) {
        std::cerr << "the README passes nothing to performLocalOperation\n";
        return 1;
    }
    // The argument ends with the call's ");": every R"(...)" piece before it is joined.
    const auto end = readme.find(");\n", at);
    std::string text;
    for (auto piece = readme.find("R\"(", at); piece != std::string::npos && piece < end;
         piece = readme.find("R\"(", piece)) {
        const auto close = readme.find(")\"", piece + 3);
        if (close == std::string::npos)
            break;
        text += readme.substr(piece + 3, close - piece - 3);
        piece = close + 2;
    }
    if (!velmora::VelmoraHostActionCodec::isCompletionOperation(text)) {
        std::cerr << "the README's completion is no completion: " << text << '\n';
        return 1;
    }
    try {
        (void)velmora::VelmoraHostActionCodec::decodeCompletion(text);
    } catch (const velmora::VelmoraError& error) {
        std::cerr << "the README's completion is refused (" << error.message() << "): " << text
                  << '\n';
        return 1;
    }
    return 0;
}
