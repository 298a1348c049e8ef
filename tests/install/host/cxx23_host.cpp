// A host that builds as C++23: the package asks for C++20 at least, never for C++20 exactly, so
// the host keeps its own standard and the library's names of a later one. Prints the standard it
// was built with and what a client of the installed library says of a refused origin.
#include <velmora/velmora.hpp>

#include <boost/asio/awaitable.hpp>

#include <iostream>
#include <string>
#include <utility>

static_assert(__cplusplus > 202002L, "this host builds as C++23 or later");

int main() {
    enum class Outcome : int { accepted = 0, refused = 2 };
    Outcome outcome = Outcome::accepted;
    try {
        velmora::VelmoraConfiguration configuration(
            {.apiOrigin = "ftp://support.example.com",
             .integrationId = "host-integration",
             .accountScope = "host-account",
             .credentialProvider = []() -> boost::asio::awaitable<std::string> {
                 co_return "token";
             }});
    } catch (const velmora::VelmoraError& error) {
        std::cout << "refused: " << velmora::rawValue(error.code()) << "\n";
        outcome = Outcome::refused;
    }
    // std::to_underlying is C++23's own.
    std::cout << "outcome " << std::to_underlying(outcome) << "\n";
    return 0;
}
