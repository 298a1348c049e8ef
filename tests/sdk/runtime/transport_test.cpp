/*
 * Tests drive VelmoraURLSessionTransport against a scripted raw HTTP server, each test writing
 * exact bytes on the wire and then checking what the client sent, returned or threw. The helpers
 * below build a URL-only request, block on an asynchronous send through a std::future, and turn a
 * thrown VelmoraError into an optional so it can be compared by value. The cases cover response
 * size limits per framing and per path, redirects returned as they are, the exact request on the
 * wire, header validation, cancellation, idle versus overall time-outs, connection reuse after bad
 * answers, concurrency, and a libcurl that cannot be loaded. Each case builds its own server, so
 * connection counts start at zero.
 */
#include "support/raw_http_server.hpp"
#include "transport/transport_probe.hpp"
#include "velmora/error.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

namespace asio = boost::asio;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::responseHead;

// 2^20 bytes. The ordinary response limit the tests probe is exactly this many bytes, so a body of
// kMiB passes and kMiB + 1 fails.
constexpr std::size_t kMiB = 1'048'576;

// Builds a request with only its URL set. Every other field keeps VelmoraHTTPRequest's default,
// and tests assign method, headers, body and time-outs afterwards where they matter.
VelmoraHTTPRequest get(std::string url) {
    VelmoraHTTPRequest request;
    request.url = std::move(url);
    return request;
}

// Blocks the test thread: use_future turns the asynchronous send into a std::future, and get()
// rethrows whatever the operation failed with, so transport failures surface here as exceptions.
VelmoraHTTPResponse send(VelmoraHTTPTransport& transport, VelmoraHTTPRequest request) {
    return transport.send(std::move(request), asio::use_future).get();
}

// Runs f and catches only VelmoraError, returning a copy that tests compare by value; nullopt
// means f returned normally. Any other exception, such as a boost system_error, propagates out and
// fails the test.
template <class F> std::optional<VelmoraError> velmoraErrorOf(F&& f) {
    try {
        f();
    } catch (const VelmoraError& e) {
        return e;
    }
    return std::nullopt;
}

// The request ends with libcurl's time-out.
void expectTimesOut(VelmoraHTTPTransport& transport, const VelmoraHTTPRequest& request) {
    try {
        send(transport, request);
        ADD_FAILURE() << "completed";
    } catch (const boost::system::system_error& e) {
        // Time-outs reach the caller as a system_error whose category is named curl and whose
        // value is libcurl's own result code.
        EXPECT_STREQ(e.code().category().name(), "curl");
        EXPECT_EQ(e.code().value(), 28) << e.what(); // CURLE_OPERATION_TIMEDOUT
    }
}

// How the end of the response body is signalled: by a Content-Length header, by the server closing
// the connection, or by chunked transfer encoding. Only the first tells the client the size before
// the body arrives.
enum class Framing { declared, closeDelimited, chunked };

// Serves `size` bytes of body with the given framing to every request.
RawHttpServer::Script serveBody(std::size_t size, Framing framing, int status = 200) {
    // Captures size, framing and status by value, so the script still holds them after serveBody
    // returns. The int argument is the connection index, which this script ignores.
    return [=](RawConnection& c, int) {
        // Loops so that a kept-alive connection can answer several requests; the loop ends when
        // readRequest yields nothing.
        while (c.readRequest()) {
            std::string body(size, 'x');
            switch (framing) {
            case Framing::declared:
                c.write(responseHead(status, {"Content-Length: " + std::to_string(size)}) + body);
                break;
            case Framing::closeDelimited:
                c.write(responseHead(status, {"Connection: close"}) + body);
                // Returns rather than breaks: with neither a length nor chunking, the body ends
                // only when the connection ends, so no further request can be read on this
                // connection.
                return;
            case Framing::chunked: {
                c.write(responseHead(status, {"Transfer-Encoding: chunked"}));
                // Chunks of at most 100000 bytes, each preceded by its length in hex. For example,
                // size 1048577 gives ten full chunks and then one of 48577 bytes.
                for (std::size_t at = 0; at < size; at += 100000) {
                    std::size_t n = std::min<std::size_t>(100000, size - at);
                    char hex[32];
                    std::snprintf(hex, sizeof hex, "%zx\r\n", n);
                    c.write(std::string(hex) + body.substr(at, n) + "\r\n");
                }
                // A zero-length last chunk followed by an empty trailer ends the chunked body.
                c.write("0\r\n\r\n");
                break;
            }
            }
        }
    };
}

// For each framing, a body of exactly the limit arrives whole and one byte more fails with
// payloadTooLarge. The failing server answers 201, so the error's status is shown to come from the
// response.
TEST(TransportTest, OrdinaryLimitHoldsForEveryFraming) {
    VelmoraURLSessionTransport transport;
    for (auto framing : {Framing::declared, Framing::closeDelimited, Framing::chunked}) {
        SCOPED_TRACE(static_cast<int>(framing));
        // A new server for each framing, because the close-delimited script returns after a single
        // response.
        RawHttpServer exact(serveBody(kMiB, framing));
        auto response = send(transport, get(exact.url("/api/widget/v1/config")));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.body.size(), kMiB);

        RawHttpServer over(serveBody(kMiB + 1, framing, 201));
        auto error = velmoraErrorOf([&] { send(transport, get(over.url("/x"))); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, VelmoraError(VelmoraErrorCode::payloadTooLarge, 201, std::nullopt,
                                       "Velmora response is too large."));
    }
}

// The head declares 1048577 bytes, one past the limit, so the client has to reject the response
// from Content-Length and close the connection. peerClosed records whether the server saw that
// close within 5 seconds.
TEST(TransportTest, DeclaredLengthOverTheLimitFailsBeforeTheBody) {
    std::promise<bool> peerClosed;
    RawHttpServer server([&](RawConnection& c, int) {
        c.readRequest();
        c.write(responseHead(200, {"Content-Length: 1048577"}));
        // No body follows: the client must give up on the header alone.
        peerClosed.set_value(c.waitForPeerClose(5));
    });
    VelmoraURLSessionTransport transport;
    auto request = get(server.url("/x"));
    // An idle time-out of 10 s outlasts the server's 5-second wait, so a client that stopped only
    // at its time-out would leave peerClosed false.
    request.timeout = std::chrono::seconds(10);
    auto error = velmoraErrorOf([&] { send(transport, request); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), VelmoraErrorCode::payloadTooLarge);
    // The server thread sets this promise either when the peer closes or when its 5 seconds run
    // out.
    EXPECT_TRUE(peerClosed.get_future().get());
}

// The 10 MiB limit applies only to an uppercase GET that gets status 200 and whose decoded path is
// the attachment path with nothing after the id; the query does not matter. Every other case falls
// back to the 1 MiB limit, which its kMiB + 1 body exceeds.
TEST(TransportTest, AttachmentDownloadLimitOnlyForSuccessfulExactGets) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        std::size_t size;
        bool passes;
    };
    const std::string attachment = "/api/widget/v1/sessions/s_1/attachments/att-9";
    // Each row gives the size served and whether the response is accepted. Sizes of kMiB + 1 show
    // the requests that fall back to the ordinary limit, while sizes of 2 and 10 MiB show the
    // larger limit in force.
    const Case cases[] = {
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att-9?token=t", 200, 10 * kMiB, true},
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att-9", 200, 10 * kMiB + 1, false},
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att-9", 404, kMiB + 1, false},
        {"POST", "/api/widget/v1/sessions/s_1/attachments/att-9", 200, kMiB + 1, false},
        {"get", "/api/widget/v1/sessions/s_1/attachments/att-9", 200, kMiB + 1, false},
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att-9/", 200, kMiB + 1, false},
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att-9/x", 200, kMiB + 1, false},
        {"GET", "/api/widget/v1/sessions/s.1/attachments/att-9", 200, kMiB + 1, false},
        // The path is judged as it reads once decoded, as the client's own check judges it.
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att%2D9?token=t", 200, 2 * kMiB, true},
        {"GET", "/api/widget/v1/%73essions/s%5F1/attachments/att-9", 200, 2 * kMiB, true},
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att%2F9", 200, kMiB + 1, false},
        {"GET", "/api/widget/v1/sessions/s_1/attachments/att%2E9", 200, kMiB + 1, false},
    };
    VelmoraURLSessionTransport transport;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + std::to_string(c.status));
        RawHttpServer server(serveBody(c.size, Framing::declared, c.status));
        auto request = get(server.url(c.path));
        // The method is sent as given, so the lowercase get row counts as a different method and
        // gets the ordinary limit.
        request.method = c.method;
        // On success the whole body must arrive. When send throws, the check inside the lambda
        // never runs.
        auto error = velmoraErrorOf([&] {
            auto response = send(transport, request);
            EXPECT_EQ(response.body.size(), c.size);
        });
        EXPECT_EQ(error.has_value(), !c.passes);
        // A payloadTooLarge error carries the response's status, so the 404 row reports 404.
        if (error)
            EXPECT_EQ(error->status(), c.status);
    }
}

// A 302 comes back as the final response: its headers and body are kept, no second request
// follows, and only one connection is opened. Header lookup ignores case, as location and X-KEPT
// show.
TEST(TransportTest, RedirectIsTheFinalResponse) {
    RawHttpServer server([](RawConnection& c, int) {
        while (c.readRequest()) {
            c.write(
                responseHead(302, {"Location: /elsewhere", "Content-Length: 5", "X-Kept: yes"}) +
                "moved");
        }
    });
    VelmoraURLSessionTransport transport;
    auto response = send(transport, get(server.url("/start")));
    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(response.header("location"), "/elsewhere");
    EXPECT_EQ(response.header("X-KEPT"), "yes");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "moved");
    EXPECT_EQ(server.connections(), 1);
}

// Checks the request on the wire: the method, the percent-encoded query left as written, each
// header including an empty value, no Expect header, and a body containing a 0xff byte passed
// through unchanged.
TEST(TransportTest, SendsMethodHeadersAndBodyExactly) {
    // Set on the server thread and read after send returns, which hands the parsed request across
    // threads.
    std::promise<testing::RawRequest> seen;
    RawHttpServer server([&](RawConnection& c, int) {
        if (auto request = c.readRequest()) {
            seen.set_value(*request);
            c.write(responseHead(500, {"Content-Length: 2"}) + "{}");
        }
    });
    VelmoraURLSessionTransport transport;
    VelmoraHTTPRequest request = get(server.url("/api/widget/v1/sessions?integration=a%26b"));
    request.method = "POST";
    request.headers = {
        {"Content-Type", "application/json"}, {"x-velmora-client", "native-v1"}, {"x-empty", ""}};
    // 0xff on its own is not valid UTF-8, so comparing it at the server shows the body goes out as
    // raw bytes.
    request.body = Data{'{', '"', 0xff, '"', '}'};
    auto response = send(transport, request);
    EXPECT_EQ(response.statusCode, 500); // a failing status is an answer, not an error
    auto received = seen.get_future().get();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/api/widget/v1/sessions?integration=a%26b");
    EXPECT_EQ(received.headers["content-type"], "application/json");
    EXPECT_EQ(received.headers["x-velmora-client"], "native-v1");
    // Checked with count, not by value, so a header with an empty value still has to be present.
    EXPECT_EQ(received.headers.count("x-empty"), 1u);
    // No Expect header reaches the server, so the POST body is never held back waiting for a 100
    // Continue.
    EXPECT_EQ(received.headers.count("expect"), 0u);
    EXPECT_EQ(received.body, std::string("{\"\xff\"}"));
}

// Requests one after the other on one transport (which keeps its libcurl handles from one
// request to the next) each go out as given, with nothing of the request before them.
TEST(TransportTest, EachRequestCarriesNothingOfTheOneBefore) {
    // One request per row. expectedBody is what the server must read, which is empty for the rows
    // that have no body.
    struct Case {
        std::string method;
        std::optional<Data> body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string expectedBody;
    };
    const std::vector<Case> cases{
        {"POST", Data{'{', '}'}, {{"x-first", "1"}}, "{}"},
        {"GET", std::nullopt, {}, ""},
        {"HEAD", std::nullopt, {{"x-head", "1"}}, ""},
        {"GET", std::nullopt, {}, ""},
        {"PUT", Data{'a', 'b', 'c'}, {}, "abc"},
        {"DELETE", std::nullopt, {}, ""},
        {"PATCH", Data{'x'}, {}, "x"},
        {"GET", std::nullopt, {}, ""},
    };
    // Guards seen, which the server thread appends to while the test thread reads it after the
    // loop.
    std::mutex mutex;
    std::vector<testing::RawRequest> seen;
    RawHttpServer server([&](RawConnection& c, int) {
        while (auto request = c.readRequest()) {
            {
                std::lock_guard guard(mutex);
                seen.push_back(*request);
            }
            // HEAD's answer has no body whatever its length says.
            c.write(responseHead(200, {"Content-Length: 2"}) +
                    (request->method == "HEAD" ? "" : "ok"));
        }
    });
    VelmoraURLSessionTransport transport;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A distinct target for each index lets every recorded request be matched back to its row.
        auto request = get(server.url("/r/" + std::to_string(i)));
        request.method = cases[i].method;
        request.body = cases[i].body;
        request.headers = cases[i].headers;
        auto response = send(transport, request);
        EXPECT_EQ(response.statusCode, 200) << i;
        EXPECT_EQ(response.body.size(), cases[i].method == "HEAD" ? 0u : 2u) << i;
    }
    // Held while reading, so that the reads come after the server thread's last append.
    std::lock_guard guard(mutex);
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].method + " #" + std::to_string(i));
        EXPECT_EQ(seen[i].method, cases[i].method);
        EXPECT_EQ(seen[i].target, "/r/" + std::to_string(i));
        EXPECT_EQ(seen[i].body, cases[i].expectedBody);
        // x-first must appear on the first request only; a header left over on a reused handle
        // would show up on the later ones.
        EXPECT_EQ(seen[i].headers.count("x-first"), i == 0 ? 1u : 0u);
        EXPECT_EQ(seen[i].headers.count("x-head"), cases[i].method == "HEAD" ? 1u : 0u);
        // A GET or HEAD is sent without a body; every other method with one, maybe empty.
        EXPECT_EQ(seen[i].headers.count("content-length") != 0,
                  cases[i].method != "GET" && cases[i].method != "HEAD");
    }
}

TEST(TransportTest, HeaderInjectionIsRefusedBeforeAnythingIsSent) {
    RawHttpServer server([](RawConnection& c, int) { c.readRequest(); });
    VelmoraURLSessionTransport transport;
    // The explicit length of 10 keeps the embedded NUL and the b after it; built from the plain
    // literal, the string would end at the NUL. The rows put CR LF, a bare LF or a NUL in a value,
    // and a space or a colon in a name.
    const std::pair<std::string, std::string> bad[] = {
        {"Authorization", "Bearer a\r\nX-Injected: 1"},
        {"Authorization", "Bearer a\nb"},
        {"Authorization", std::string("Bearer a\0b", 10)},
        {"Bad Name", "v"},
        {"Bad:Name", "v"},
    };
    for (const auto& header : bad) {
        auto request = get(server.url("/x"));
        request.headers = {header};
        auto error = velmoraErrorOf([&] { send(transport, request); });
        ASSERT_TRUE(error) << header.first;
        EXPECT_EQ(error->code(), VelmoraErrorCode::network);
        EXPECT_EQ(error->message(), "Velmora request header is invalid.");
    }
    // Zero connections shows that every bad header was refused before anything reached the server.
    EXPECT_EQ(server.connections(), 0);
}

// A non-HTTP scheme fails as a network error with no status and no detail, not as a libcurl
// system_error.
TEST(TransportTest, NonHttpUrlIsAnInvalidResponse) {
    VelmoraURLSessionTransport transport;
    auto error = velmoraErrorOf([&] { send(transport, get("ftp://localhost/x")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt,
                                   "Velmora returned an invalid response."));
}

// Terminal cancellation arrives while 990 of the 1000 declared body bytes are still to come. The
// future has to fail with operation_aborted within 5 seconds, far short of the 30-second time-out,
// and the server has to see the connection closed.
TEST(TransportTest, CancellingMidBodyEndsPromptlyAndDropsTheConnection) {
    std::promise<void> started;
    std::promise<bool> peerClosed;
    RawHttpServer server([&](RawConnection& c, int) {
        c.readRequest();
        c.write(responseHead(200, {"Content-Length: 1000"}) + std::string(10, 'x'));
        started.set_value();
        peerClosed.set_value(c.waitForPeerClose(5));
    });
    VelmoraURLSessionTransport transport;
    asio::cancellation_signal signal;
    auto request = get(server.url("/x"));
    request.timeout = std::chrono::seconds(30);
    auto future =
        transport.send(request, asio::bind_cancellation_slot(signal.slot(), asio::use_future));
    // Waits until the head and the first 10 bytes are written, so the cancellation lands mid-body
    // and not before the request goes out.
    started.get_future().wait();
    auto before = std::chrono::steady_clock::now();
    signal.emit(asio::cancellation_type::terminal);
    try {
        future.get();
        ADD_FAILURE() << "completed";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(peerClosed.get_future().get());
}

// Seven of 100 declared bytes arrive and then nothing. The 300 ms idle time-out has to end the
// request long before the server's 10-second wait is over.
TEST(TransportTest, StalledServerHitsTheIdleTimeout) {
    RawHttpServer server([](RawConnection& c, int) {
        c.readRequest();
        c.write(responseHead(200, {"Content-Length: 100"}) + "partial");
        c.waitForPeerClose(10);
    });
    VelmoraURLSessionTransport transport;
    auto request = get(server.url("/x"));
    request.timeout = std::chrono::milliseconds(300);
    EXPECT_THROW(send(transport, request), boost::system::system_error);
}

TEST(TransportTest, ServerDrippingTheBodyStillHitsTheOverallTimeout) {
    // A byte well within every idle time-out, for far longer than ten time-outs in all.
    RawHttpServer server([](RawConnection& c, int) {
        c.readRequest();
        // A write returning false ends the script once the client has gone.
        if (!c.write(responseHead(200, {"Content-Length: 500"})))
            return;
        // 500 bytes at 20 ms apart take at least 10 s, more than 33 times the 300 ms time-out. No
        // overallTimeout is set, yet the request still has to end on libcurl's time-out.
        for (int i = 0; i < 500 && c.write("x"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    VelmoraURLSessionTransport transport;
    auto request = get(server.url("/x"));
    request.timeout = std::chrono::milliseconds(300);
    expectTimesOut(transport, request);
}

TEST(TransportTest, EndlessInterimAnswersAndTricklesEndAtTheOverallTimeout) {
    // Each interim answer or byte comes well within the idle time-out; the whole request is
    // bounded by its overall time-out however long the service keeps it up.
    struct Case {
        const char* name;
        std::string head; // sent once, first
        std::string drip; // then sent again and again
    };
    // The first case sends only 102 interim heads and never a final answer. The second sends a
    // final head and then a 100000-byte body one byte at a time.
    const Case cases[] = {
        {"102 Processing", "", "HTTP/1.1 102 Processing\r\n\r\n"},
        {"a trickled body", responseHead(200, {"Content-Length: 100000"}), "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](RawConnection& connection, int) {
            connection.readRequest();
            if (!connection.write(c.head))
                return;
            // Up to 1000 drips 20 ms apart, about 20 s in all, far beyond the 400 ms overall
            // bound. A failed write after the client closes stops the loop.
            for (int i = 0; i < 1000 && connection.write(c.drip); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        VelmoraURLSessionTransport transport;
        auto request = get(server.url("/x"));
        // Gaps of 20 ms never reach the 5 s idle time-out, so only the 400 ms overallTimeout can
        // end the request.
        request.timeout = std::chrono::seconds(5);
        request.overallTimeout = std::chrono::milliseconds(400);
        expectTimesOut(transport, request);
    }
}

TEST(TransportTest, InterimAnswersAloneMeetTheIdleTimeout) {
    // Interim answers well within the idle time-out, for far longer than it: they are no
    // progress of the request, so it ends at its idle time-out, long before the overall bound.
    const std::string interims[] = {
        "HTTP/1.1 102 Processing\r\n\r\n",
        "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\n",
    };
    for (const auto& interim : interims) {
        SCOPED_TRACE(interim);
        RawHttpServer server([&](RawConnection& connection, int) {
            connection.readRequest();
            // Up to 400 interim heads 50 ms apart, about 20 s in all, each gap a tenth of the 500
            // ms idle time-out.
            for (int i = 0; i < 400 && connection.write(interim); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        VelmoraURLSessionTransport transport;
        auto request = get(server.url("/x"));
        request.timeout = std::chrono::milliseconds(500);
        request.overallTimeout = std::chrono::seconds(60);
        const auto started = std::chrono::steady_clock::now();
        expectTimesOut(transport, request);
        // Finishing within 10 s, far below the 60 s overall bound, shows that the idle time-out is
        // what ended the request.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST(TransportTest, AnUploadThatKeepsGoingOutOverASlowLinkNeverIdles) {
    // The peer takes the body a kilobyte at a time, each well within the idle time-out, for
    // several time-outs in all. Meanwhile libcurl asks for no more of it, nor does the socket
    // take more: the whole body waits in the socket from the start.
    constexpr std::size_t kBody = 256 * 1024;
    std::atomic<std::size_t> received{0};
    RawHttpServer server(
        [&](RawConnection& c, int) {
            // Reads the body 1024 bytes at a time with 10 ms pauses, so 256 KiB takes 256 reads
            // and at least about 2.5 s.
            auto request = c.readRequestSlowly(1024, std::chrono::milliseconds(10));
            if (!request)
                return;
            // Atomic because the server thread writes it and the test thread reads it after send
            // returns.
            received = request->body.size();
            c.write(responseHead(200, {"Content-Length: 2"}) + "ok");
        },
        4096);
    VelmoraURLSessionTransport transport;
    VelmoraHTTPRequest request;
    request.method = "PUT";
    request.url = server.url("/api/widget/v1/uploads/a_1");
    request.body = Data(kBody, 'u');
    request.timeout = std::chrono::milliseconds(300);
    // A 60 s overall bound keeps the 300 ms idle time-out as the only limit that could end this
    // upload.
    request.overallTimeout = std::chrono::seconds(60);
    const auto started = std::chrono::steady_clock::now();
    const auto response = send(transport, request);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(received.load(), kBody);
    // The link was slow: the upload lasted several idle time-outs.
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
}

TEST(TransportTest, TheFinalAnswersHeadAndBodyKeepARequestAlive) {
    // After interim answers, the final response's head and then its body come a byte at a time,
    // each within the idle time-out, for several time-outs in all: the request completes.
    RawHttpServer server([](RawConnection& connection, int) {
        connection.readRequest();
        // Gaps of 150 ms, under the 600 ms idle time-out. Three interim heads, four head lines and
        // six body bytes make 13 pauses, about 1.95 s, more than three idle time-outs.
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
        for (int i = 0; i < 3; ++i) {
            connection.write("HTTP/1.1 102 Processing\r\n\r\n");
            pause();
        }
        for (const char* line :
             {"HTTP/1.1 200 OK\r\n", "Content-Length: 6\r\n", "X-A: 1\r\n", "\r\n"}) {
            connection.write(line);
            pause();
        }
        for (char c : std::string("abcdef")) {
            connection.write(std::string(1, c));
            pause();
        }
    });
    VelmoraURLSessionTransport transport;
    auto request = get(server.url("/x"));
    request.timeout = std::chrono::milliseconds(600);
    auto response = send(transport, request);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.header("X-A"), "1");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "abcdef");
}

// A 3 MiB chunked body on a path with no larger limit of its own: a responseLimit of exactly 3 MiB
// passes and one byte less fails, and both are above the ordinary 1 MiB limit.
TEST(TransportTest, ARequestsOwnLimitReplacesTheTransportsLimits) {
    RawHttpServer server(serveBody(3 * kMiB, Framing::chunked));
    VelmoraURLSessionTransport transport;
    auto request = get(server.url("/api/widget/v1/sessions/s_1/messages"));
    request.responseLimit = 3 * kMiB;
    EXPECT_EQ(send(transport, request).body.size(), 3 * kMiB);
    request.responseLimit = 3 * kMiB - 1;
    auto error = velmoraErrorOf([&] { send(transport, request); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), VelmoraErrorCode::payloadTooLarge);
}

// Reads the probe's wake-up count for the transport's thread: the count must not rise over 2.5 s
// of idleness, and must rise once a new request arrives.
TEST(TransportTest, TheThreadSleepsWhileNothingIsInFlight) {
    RawHttpServer server(serveBody(10, Framing::declared));
    VelmoraURLSessionTransport transport;
    EXPECT_EQ(send(transport, get(server.url("/x"))).statusCode, 200);
    // Idle now: once the last request's aftermath settled, the thread waits for work, however
    // long nothing comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Taken 200 ms after the request, once the wake-ups from the finished request have already
    // been counted.
    const auto settled = detail::TransportProbe::wakeups(transport);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(detail::TransportProbe::wakeups(transport), settled);
    // And work still wakes it.
    EXPECT_EQ(send(transport, get(server.url("/y"))).statusCode, 200);
    EXPECT_GT(detail::TransportProbe::wakeups(transport), settled);
}

// A warm-up GET leaves a kept-alive connection. The server reads a POST sent on it and then closes
// without answering, so the transport must report the failure and not resend, raising posts by
// exactly one both with and without a body.
TEST(TransportTest, RequestOnAReusedConnectionThatDiesIsNeverSentTwice) {
    std::atomic<int> posts{0};
    RawHttpServer server([&](RawConnection& c, int) {
        while (auto request = c.readRequest()) {
            if (request->method == "POST") {
                ++posts;
                return; // read it, then close without answering
            }
            c.write(responseHead(200, {"Content-Length: 2"}) + "ok");
        }
    });
    VelmoraURLSessionTransport transport;
    EXPECT_EQ(send(transport, get(server.url("/warm"))).statusCode, 200);
    for (bool withBody : {true, false}) {
        auto request = get(server.url("/api/widget/v1/sessions"));
        request.method = "POST";
        if (withBody)
            request.body = Data{'{', '}'};
        int before = posts.load();
        // What failed is the one attempt: its connection closed without an answer.
        try {
            send(transport, request);
            ADD_FAILURE() << "completed " << withBody;
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code().value(), 52) << withBody << ": " << e.what(); // CURLE_GOT_NOTHING
        }
        EXPECT_EQ(posts.load() - before, 1) << withBody;
        // Warm a fresh keep-alive connection for the next round.
        EXPECT_EQ(send(transport, get(server.url("/warm"))).statusCode, 200);
    }
}

// A connection whose last answer was wrong is never used for the next request: the next one,
// a POST, succeeds at its first try and reaches the service exactly once.
TEST(TransportTest, AConnectionThatAnsweredWrongIsNotUsedAgain) {
    struct Case {
        const char* name;
        std::string answer;
        int pauseMs;       // between the answer and what follows it
        std::string after; // written to the connection after the pause
        double timeout;    // of the first request
    };
    // Three rows write extra bytes after a complete 2-byte body, either at once or after 50 ms,
    // and one of them shapes those bytes as a second response. The cut row sends 4 of 10 declared
    // bytes and fails on its 0.3 s time-out.
    const Case cases[] = {
        {"surplus later", responseHead(200, {"Content-Length: 2"}) + "ok", 50, "0123456789", 5},
        {"surplus at once", responseHead(200, {"Content-Length: 2"}) + "ok0123456789", 0, "", 5},
        {"surplus looking like an answer", responseHead(200, {"Content-Length: 2"}) + "ok", 50,
         responseHead(500, {"Content-Length: 4"}) + "fake", 5},
        {"cut", responseHead(200, {"Content-Length: 10"}) + "0123", 0, "", 0.3},
    };
    for (const auto& c : cases) {
        std::atomic<int> posts{0};
        // Index 0 is the first connection. Only its first request gets the bad answer; every later
        // request, on any connection, gets the 4-byte good body.
        RawHttpServer server([&](RawConnection& connection, int index) {
            bool first = index == 0;
            while (auto request = connection.readRequest()) {
                if (request->method == "POST")
                    ++posts;
                // exchange returns the old flag and clears it, so the bad answer is written only
                // once.
                if (std::exchange(first, false)) {
                    connection.write(c.answer);
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
                    connection.write(c.after);
                } else {
                    connection.write(responseHead(200, {"Content-Length: 4"}) + "good");
                }
            }
        });
        VelmoraURLSessionTransport transport;
        auto first = get(server.url("/first"));
        // duration<double> counts seconds, so the cut row's 0.3 is 300 ms.
        first.timeout = std::chrono::duration<double>(c.timeout);
        try {
            auto answer = send(transport, first);
            EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), "ok") << c.name;
        } catch (const std::exception&) {
            // A cut answer fails; what matters is the request after it.
        }
        // What follows the answer has arrived before the next request picks a connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto next = get(server.url("/api/widget/v1/sessions"));
        next.method = "POST";
        next.body = Data{'{', '}'};
        auto answer = send(transport, next);
        EXPECT_EQ(answer.statusCode, 200) << c.name;
        EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), "good") << c.name;
        EXPECT_EQ(posts.load(), 1) << c.name;
        // Two connections: the spoiled one and the fresh one that carried the POST.
        EXPECT_EQ(server.connections(), 2) << c.name;
        // The new connection is kept as usual.
        EXPECT_EQ(send(transport, get(server.url("/again"))).statusCode, 200) << c.name;
        // Still two after another GET, so the fresh connection was reused.
        EXPECT_EQ(server.connections(), 2) << c.name;
    }
}

// All 40 requests are issued before any result is awaited, and each must still get its full
// 1000-byte body.
TEST(TransportTest, ManyConcurrentRequests) {
    RawHttpServer server(serveBody(1000, Framing::declared));
    VelmoraURLSessionTransport transport;
    std::vector<std::future<VelmoraHTTPResponse>> futures;
    for (int i = 0; i < 40; ++i) {
        futures.push_back(
            transport.send(get(server.url("/n/" + std::to_string(i))), asio::use_future));
    }
    for (auto& f : futures)
        EXPECT_EQ(f.get().body.size(), 1000u);
}

// Without a usable libcurl every request fails as a network error naming the library and why,
// again and again, and the transport still ends cleanly.
TEST(TransportTest, WithoutLibcurlEveryRequestFailsWithTheCause) {
    struct Case {
        const char* library;
        const char* cause;
    };
    // The first name cannot be loaded, so the detail starts with the could-not-load message; the
    // second loads but lacks curl_global_init, which the detail has to name.
    const Case cases[] = {
        {"libvelmora-no-such-curl.so.4", "could not load libvelmora-no-such-curl.so.4: "},
        // Loads, but holds none of curl's functions.
        {"libm.so.6", "curl_global_init"},
    };
    RawHttpServer server(serveBody(10, Framing::declared));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        VelmoraURLSessionTransport transport;
        // Applied before any send on this transport.
        detail::TransportProbe::useCurlLibrary(transport, c.library);
        std::vector<std::future<VelmoraHTTPResponse>> futures;
        for (int i = 0; i < 3; ++i)
            futures.push_back(transport.send(get(server.url("/x")), asio::use_future));
        for (auto& f : futures) {
            auto error = velmoraErrorOf([&] { f.get(); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), VelmoraErrorCode::network);
            // detail is optional, so the ASSERT stops the test before an empty one is
            // dereferenced.
            ASSERT_TRUE(error->detail());
            EXPECT_NE(error->detail()->find(c.cause), std::string::npos) << *error->detail();
        }
        // A later blocking send fails as well. The transport is then destroyed at the end of each
        // iteration.
        EXPECT_TRUE(velmoraErrorOf([&] { send(transport, get(server.url("/y"))); }));
    }
}

} // namespace
} // namespace velmora
