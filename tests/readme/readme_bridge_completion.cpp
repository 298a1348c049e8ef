// Reads the host-action completion that the bridge snippet of the README's documents passes to
// `performLocalOperation` (its raw string pieces joined, as the compiler joins them) and fails
// unless the codec takes it as a well-formed completion: a snippet that compiles can still hand
// over text that every wrapper copying it would have refused.
#include <velmora/error.hpp>
#include <velmora/host_actions.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

/// The README and the documents in docs/ beside it, one after the other.
std::string readmeAndDocuments(const std::filesystem::path& readme) {
    std::string all;
    auto append = [&](const std::filesystem::path& path) {
        std::ifstream file(path);
        std::stringstream read;
        read << file.rdbuf();
        all += read.str();
    };
    append(readme);
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(readme.parent_path() / "docs", error)) {
        if (entry.path().extension() == ".md")
            append(entry.path());
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: readme_bridge_completion README.md\n";
        return 2;
    }
    const std::string readme = readmeAndDocuments(argv[1]);
    const std::string call = "performLocalOperation(";
    const auto at = readme.find(call);
    if (at == std::string::npos) {
        std::cerr << "neither the README nor its documents pass anything to "
                     "performLocalOperation\n";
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
