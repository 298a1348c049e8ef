// A conversation read of 16 MiB (169 messages of 99,000 characters, as the local service takes
// them), from the wire to the snapshot the client hands back, measured by the bytes it holds
// at its peak: `peak_per_body` divides the most bytes allocated at once during the read (above
// what was held before it) by the answer's size. The answer comes from a child process, so
// that only the client's own allocations are counted.
#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Bytes held right now through the replaced operators, counted with malloc_usable_size, so the
// allocator's rounding up is included and not just the size asked for.
std::atomic<std::size_t> heldBytes{0};
// The most bytes held at once since the benchmark last reset it; each read resets it to the count
// held just before the read.
std::atomic<std::size_t> peakBytes{0};

// A null pointer is turned into std::bad_alloc, as operator new must do. The usable size is added
// first, and then the peak is raised. compare_exchange_weak reloads `peak` when it fails, so the
// loop stops once the peak is at least `now` or the store succeeds.
void* counted(void* p) {
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = heldBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

// The size is taken before std::free, because it cannot be queried afterwards. It is the same
// usable size that `counted` added. A null pointer is ignored, as delete of null must be.
void released(void* p) noexcept {
    if (p) {
        heldBytes.fetch_sub(malloc_usable_size(p));
        std::free(p);
    }
}

} // namespace

// Asking malloc for 0 bytes may return null, which `counted` would report as a failure, so at
// least 1 byte is requested.
void* operator new(std::size_t n) {
    return counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
    return counted(std::malloc(n ? n : 1));
}
// aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up to one. For
// example, n = 40 and a = 32 give (40 + 31) & ~31 = 64.
void* operator new(std::size_t n, std::align_val_t a) {
    return counted(
        std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                            ~(static_cast<std::size_t>(a) - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
// Every delete form ends in `released`, since each allocation above came from malloc or
// aligned_alloc, and both are freed with std::free.
void operator delete(void* p) noexcept {
    released(p);
}
void operator delete[](void* p) noexcept {
    released(p);
}
void operator delete(void* p, std::size_t) noexcept {
    released(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    released(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    released(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    released(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    released(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    released(p);
}

namespace {

namespace asio = boost::asio;
using namespace velmora;

// 16 × 1024 × 1024 bytes, the size the body is built to fit under.
constexpr std::size_t kLimit = 16'777'216;

// Messages are appended until the next one, plus 40 bytes of room for the closing text, would pass
// kLimit.
std::string conversationBody() {
    std::string body = R"({"ok":true,"sessionId":"s_1","conversationId":"c_1","messages":[)";
    const std::string text(99'000, 'w');
    for (int i = 0;; ++i) {
        std::string message =
            std::string(i ? "," : "") + R"({"id":"m_)" + std::to_string(i) +
            R"(","conversationId":"c_1","direction":"inbound","authorKind":"ai",)" +
            R"("bodyText":")" + text +
            R"(","sentAt":"2026-01-01T00:00:00Z","deliveryStatus":"sent"})";
        if (body.size() + message.size() + 40 > kLimit)
            break;
        body += message;
    }
    body += R"(],"support":{"state":"ai"}})";
    return body;
}

// Serves `body` to every request on 127.0.0.1, from a child process, until it is killed.
class ChildServer {
public:
    // Binding loopback with port 0 lets the kernel pick a free port, which getsockname reads back.
    // The whole HTTP answer is built once, before the fork, so the child only has to send it.
    explicit ChildServer(const std::string& body) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   "Content-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body;
        // The child gets its own copy of the listener and the answer. Its allocations happen in
        // its own process, so the parent's counters never see them. The parent returns from the
        // constructor with `child_` set.
        child_ = ::fork();
        if (child_ == 0) {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0)
                    continue;
                std::string request;
                char chunk[4096];
                for (;;) {
                    const auto n = ::recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        break;
                    request.append(chunk, static_cast<std::size_t>(n));
                    std::size_t end;
                    // Each complete header block in the buffer gets the full answer, so several
                    // requests arriving in one chunk are each answered. Text after the last blank
                    // line stays buffered until it is complete.
                    while ((end = request.find("\r\n\r\n")) != std::string::npos) {
                        request.erase(0, end + 4);
                        std::string_view rest = answer;
                        // send may write only part of the answer, so the loop sends the rest.
                        // MSG_NOSIGNAL makes a closed peer return an error, which ends the loop,
                        // instead of raising SIGPIPE.
                        while (!rest.empty()) {
                            const auto sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                            if (sent <= 0)
                                break;
                            rest.remove_prefix(static_cast<std::size_t>(sent));
                        }
                    }
                }
                ::close(fd);
            }
        }
    }
    // SIGKILL because the child loops forever; waitpid reaps it before the listener is closed.
    ~ChildServer() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
        ::close(listener_);
    }
    std::string origin() const { return "http://localhost:" + std::to_string(port_); }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    pid_t child_ = -1;
};

void BM_ConversationRead16MiB(benchmark::State& state) {
    const std::string body = conversationBody();
    ChildServer server(body);
    double worst = 0;
    for (auto _ : state) {
        asio::io_context io;
        VelmoraConfiguration configuration({
            .apiOrigin = server.origin(),
            .integrationId = "local-demo",
            .accountScope = "bench",
            .credentialProvider = []() -> asio::awaitable<std::string> { co_return "bench-token"; },
        });
        auto client = std::make_unique<VelmoraClient>(
            io.get_executor(),
            VelmoraClientOptions{.configuration = std::move(configuration),
                                 .stores = VelmoraClientStores::inMemory(),
                                 .transport = std::make_shared<VelmoraURLSessionTransport>()});
        // The baseline is taken after the client is built, so its setup is left out, and the peak
        // is reset to that baseline so that peak − before is only the read's growth.
        const std::size_t before = heldBytes.load();
        peakBytes.store(before);
        auto read = client->restoreSession(VelmoraSession{"s_1", "c_1", "t_1"}, asio::use_future);
        // run returns once no work is left, that is, after the read has finished.
        io.run();
        const auto snapshot = read.get();
        const double peak = static_cast<double>(peakBytes.load() - before);
        worst = std::max(worst, peak);
        if (snapshot.messages.empty())
            state.SkipWithError("the conversation was not read");
        // Destroying the client and running again lets its ending work finish before the next
        // iteration builds a new context.
        client.reset();
        io.run();
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["peak_bytes"] = worst;
    state.counters["peak_per_body"] = worst / static_cast<double>(body.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
// Five reads; `worst` keeps the highest peak among them.
BENCHMARK(BM_ConversationRead16MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
