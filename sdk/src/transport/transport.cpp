#include "velmora/transport.hpp"

#include "detail/text/pattern.hpp"
#include "transport/curl_library.hpp"
#include "transport/transport_probe.hpp"
#include "velmora/error.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/execute.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
namespace {

using detail::CurlLibrary;

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

class CurlCategory : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "curl"; }
    std::string message(int code) const override {
        // A libcurl code comes only from a loaded libcurl.
        try {
            return CurlLibrary::shared()->easy_strerror(static_cast<CURLcode>(code));
        } catch (const VelmoraError&) {
            return "libcurl error " + std::to_string(code);
        }
    }
};

const boost::system::error_category& curlCategory() {
    static const CurlCategory category;
    return category;
}

std::exception_ptr curlFailure(CURLcode code) {
    return std::make_exception_ptr(
        boost::system::system_error(boost::system::error_code(code, curlCategory())));
}

std::exception_ptr cancelled() {
    return std::make_exception_ptr(boost::system::system_error(asio::error::operation_aborted));
}

std::exception_ptr tooLarge(std::int64_t status) {
    return std::make_exception_ptr(VelmoraError(VelmoraErrorCode::payloadTooLarge, status,
                                                std::nullopt, "Velmora response is too large."));
}

std::exception_ptr invalidResponse() {
    return std::make_exception_ptr(
        VelmoraError(VelmoraErrorCode::network, "Velmora returned an invalid response."));
}

// A time-out as the clock counts it, clamped so that no converted or added time overflows.
Clock::duration clockDuration(std::chrono::duration<double> seconds) {
    constexpr std::chrono::duration<double> longest = std::chrono::hours(24 * 365);
    if (!(seconds > std::chrono::duration<double>::zero()))
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::min(seconds, longest));
}

bool isHeaderSafe(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F ||
            std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) !=
                std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Only the path of the URL decides, as it reads once percent-decoded (an encoded "-" names the
// same resource); the query (a download token) plays no role. An address that does not parse
// has no path.
std::string decodedURLPath(std::string_view url) {
    const auto parsed = boost::urls::parse_uri(url);
    return parsed ? std::string(parsed->path()) : std::string();
}

bool isAttachmentDownload(const VelmoraHTTPRequest& request, std::int64_t status) {
    static const detail::Pattern attachmentPath(
        R"(^/api/widget/v1/sessions/[A-Za-z0-9_-]+/attachments/[A-Za-z0-9_-]+$)");
    return request.method == "GET" && status >= 200 && status <= 299 &&
           attachmentPath.matches(decodedURLPath(request.url));
}

} // namespace

std::optional<std::string> VelmoraHTTPResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name))
            return value;
    }
    return std::nullopt;
}

class VelmoraURLSessionTransport::Engine : public std::enable_shared_from_this<Engine> {
public:
    /// The thread starts with the first request: a transport that never sends keeps none.
    explicit Engine(std::string libraryName) : libraryName_(std::move(libraryName)) {}

    ~Engine() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        wake();
        // No request can start any more: whoever started one held a reference to this.
        if (thread_.joinable())
            thread_.join();
        if (multi_)
            curl_->multi_cleanup(multi_);
        for (CURL* easy : spareHandles_)
            curl_->easy_cleanup(easy);
    }

    void start(VelmoraHTTPRequest request, Handler handler) {
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
        auto slot = asio::get_associated_cancellation_slot(handler);
        // Constructed, never assigned: Boost 1.81's any_completion_handler move assignment
        // recurses without end.
        auto transfer = std::make_unique<Transfer>(std::move(handler));
        transfer->engine = this;
        transfer->id = nextId_.fetch_add(1);
        transfer->request = std::move(request);
        transfer->work = executor;
        if (slot.is_connected()) {
            slot.assign([weak = weak_from_this(), id = transfer->id](asio::cancellation_type) {
                if (auto self = weak.lock())
                    self->cancel(id);
            });
        }
        {
            std::lock_guard guard(mutex_);
            incoming_.push_back(std::move(transfer));
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake();
    }

private:
    struct Transfer {
        explicit Transfer(Handler h) : handler(std::move(h)) {}
        Engine* engine = nullptr;
        std::uint64_t id = 0;
        VelmoraHTTPRequest request;
        Handler handler;
        asio::any_completion_executor work;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        std::size_t bodyOffset = 0;
        /// How many bytes libcurl had handed to the socket when the request was last looked at,
        /// and how many of them the peer had taken.
        curl_off_t bytesSent = 0;
        curl_off_t bytesTaken = 0;
        /// The socket the request goes out on, once it is sent.
        curl_socket_t socket = CURL_SOCKET_BAD;
        int attempts = 0;
        /// Set when the connection picked for the request still held bytes of an earlier
        /// answer; the request then goes again, once, on a new connection.
        bool leftoversFound = false;
        bool onFreshConnection = false;
        bool headersDone = false;
        std::size_t limit = ordinaryResponseLimit;
        VelmoraHTTPResponse response;
        std::exception_ptr failure;
        Clock::time_point lastActivity = Clock::now();
        /// When the request ends whatever still trickles in.
        Clock::time_point overallDeadline = Clock::time_point::max();

        ~Transfer() {
            if (headerList)
                engine->curl_->slist_free_all(headerList);
            if (easy)
                engine->curl_->easy_cleanup(easy);
        }
    };

    void cancel(std::uint64_t id) {
        {
            std::lock_guard guard(mutex_);
            cancels_.push_back(id);
        }
        wake();
    }

    // Before libcurl is loaded the thread waits on `woken_`, after it in `curl_multi_poll`.
    void wake() {
        const CurlLibrary* library = nullptr;
        CURLM* multi = nullptr;
        {
            std::lock_guard guard(mutex_);
            library = curl_.get();
            multi = multi_;
        }
        if (multi)
            library->multi_wakeup(multi);
        woken_.notify_one();
    }

    // Waits for the first request (or the end), so that a program that never sends one never
    // loads libcurl. False when the transport ends first.
    bool awaitFirstRequest() {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
        return !incoming_.empty();
    }

    std::exception_ptr loadLibrary() {
        try {
            auto library = libraryName_ == CurlLibrary::defaultName
                               ? CurlLibrary::shared()
                               : CurlLibrary::load(libraryName_);
            CURLM* multi = library->multi_init();
            if (!multi)
                return curlFailure(CURLE_OUT_OF_MEMORY);
            std::lock_guard guard(mutex_);
            curl_ = std::move(library);
            multi_ = multi;
            return nullptr;
        } catch (const VelmoraError&) {
            return std::current_exception();
        }
    }

    // Without libcurl every request fails as the loading did, each with its own copy of the error.
    void refuseEveryRequest(const std::exception_ptr& failure) {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            bool stopping;
            {
                std::unique_lock lock(mutex_);
                woken_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
                incoming.swap(incoming_);
                cancels_.clear();
                stopping = stopping_;
            }
            for (auto& transfer : incoming) {
                std::exception_ptr copy;
                try {
                    std::rethrow_exception(failure);
                } catch (const VelmoraError& error) {
                    copy = std::make_exception_ptr(error);
                } catch (...) {
                    copy = std::current_exception();
                }
                complete(std::move(transfer), std::move(copy));
            }
            if (stopping)
                return;
        }
    }

    // Hands the result to the caller's executor. Every reference this thread held is dropped
    // before the hand-over, so the caller owns the result outright. The easy handle is kept for
    // a later request: a new one costs more than the whole of a small local request.
    void complete(std::unique_ptr<Transfer> transfer, std::exception_ptr failure) {
        if (transfer->easy && spareHandles_.size() < maxSpareHandles) {
            curl_->easy_reset(transfer->easy);
            spareHandles_.push_back(std::exchange(transfer->easy, nullptr));
        }
        auto executor = asio::prefer(transfer->work, asio::execution::relationship.fork);
        VelmoraHTTPResponse response;
        if (!failure)
            response = std::move(transfer->response);
        auto deliver = [handler = std::move(transfer->handler), failure = std::move(failure),
                        response = std::move(response)]() mutable {
            asio::get_associated_cancellation_slot(handler).clear();
            std::move(handler)(std::move(failure), std::move(response));
        };
        transfer.reset();
        // Runs on the caller's executor; this thread never runs it, so it is always queued.
        executor.execute(std::move(deliver));
    }

    static bool isInterim(std::int64_t status) { return status >= 100 && status < 200; }

    // Every byte of the request that goes out is progress. libcurl hands the body to the socket
    // a buffer at a time, and the socket takes megabytes before its peer has read any of them:
    // over a slow link that steadily takes the body, neither libcurl asking for more nor the
    // socket taking more may happen within the idle time-out. What the peer has taken is what
    // libcurl has sent less what the socket still holds unacknowledged.
    void noteBytesGoingOut(Transfer& t) {
        curl_off_t sent = 0;
        if (curl_->easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK)
            return;
        curl_off_t taken = sent;
        int unacknowledged = 0;
        if (t.socket != CURL_SOCKET_BAD && sockets_.contains(t.socket) &&
            ::ioctl(t.socket, SIOCOUTQ, &unacknowledged) == 0)
            taken -= unacknowledged;
        if (sent > t.bytesSent || taken > t.bytesTaken) {
            t.lastActivity = Clock::now();
        }
        t.bytesSent = std::max(t.bytesSent, sent);
        t.bytesTaken = std::max(t.bytesTaken, taken);
    }

    // How long the thread may sleep before it looks at a request again: a request whose body may
    // still be on its way is looked at four times per idle time-out, as the socket tells nobody
    // when its peer takes bytes.
    static Clock::duration lookAgainWithin(const Transfer& t) {
        if (!t.request.body || t.headersDone)
            return Clock::duration::max();
        return std::max<Clock::duration>(clockDuration(t.request.timeout) / 4,
                                         std::chrono::milliseconds(1));
    }

    // libcurl hands over the head of every interim (1xx) response too, line by line. Those are
    // no progress of the request: a service that sends nothing else must still meet the idle
    // time-out, so only the final response's lines restart it.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim response's headers are dropped.
            t->response.headers.clear();
            auto space = line.find(' ');
            std::int64_t status = 0;
            if (space != std::string_view::npos) {
                auto digits = line.substr(space + 1, 3);
                std::from_chars(digits.data(), digits.data() + digits.size(), status);
            }
            t->response.statusCode = status;
            if (!isInterim(status))
                t->lastActivity = Clock::now();
            return n;
        }
        if (isInterim(t->response.statusCode))
            return n;
        t->lastActivity = Clock::now();
        if (trimSpaces(line).empty())
            return onHeadersComplete(t) ? n : 0;
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            t->response.headers.emplace_back(std::string(trimSpaces(line.substr(0, colon))),
                                             std::string(trimSpaces(line.substr(colon + 1))));
        }
        return n;
    }

    static bool onHeadersComplete(Transfer* t) {
        t->headersDone = true;
        if (t->request.responseLimit) {
            t->limit = *t->request.responseLimit;
        } else {
            t->limit = isAttachmentDownload(t->request, t->response.statusCode)
                           ? attachmentDownloadLimit
                           : ordinaryResponseLimit;
        }
        std::int64_t declared = -1;
        auto encoding = t->response.header("Transfer-Encoding");
        auto length = t->response.header("Content-Length");
        if (!(encoding && encoding->find("chunked") != std::string::npos) && length) {
            std::int64_t value = 0;
            auto [end, ec] =
                std::from_chars(length->data(), length->data() + length->size(), value);
            if (ec == std::errc() && end == length->data() + length->size())
                declared = value;
            // A length too big to even read is over every limit.
            if (ec == std::errc::result_out_of_range)
                declared = INT64_MAX;
        }
        if (declared > static_cast<std::int64_t>(t->limit)) {
            t->failure = tooLarge(t->response.statusCode);
            return false;
        }
        t->response.body.reserve(std::min<std::size_t>(
            static_cast<std::size_t>(std::max<std::int64_t>(declared, 0)), t->limit));
        return true;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        t->lastActivity = Clock::now();
        if (t->response.body.size() + n > t->limit) {
            t->failure = tooLarge(t->response.statusCode);
            return 0;
        }
        t->response.body.insert(t->response.body.end(), reinterpret_cast<std::uint8_t*>(data),
                                reinterpret_cast<std::uint8_t*>(data) + n);
        return n;
    }

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const Data& body = *t->request.body;
        std::size_t n = std::min(size * count, body.size() - t->bodyOffset);
        std::copy_n(body.data() + t->bodyOffset, n, buffer);
        t->bodyOffset += n;
        return n;
    }

    // Called before every attempt to send. libcurl makes a second attempt on its own when a
    // reused connection dies before the answer; the service may have acted on the first copy,
    // so that attempt is refused and the call fails instead.
    static int onPrerequest(void* user, char*, char* localIP, int, int localPort) {
        auto* t = static_cast<Transfer*>(user);
        if (t->attempts == 0 && !t->onFreshConnection &&
            t->engine->holdsLeftovers(t->id, localIP, localPort)) {
            // Nothing has been sent yet, so the request may go again on a new connection.
            t->leftoversFound = true;
            return CURL_PREREQFUNC_ABORT;
        }
        t->socket = t->engine->socketAt(localIP, localPort);
        return ++t->attempts > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }

    // The open socket whose local end is `localIP`:`localPort`, if libcurl holds one.
    curl_socket_t socketAt(const char* localIP, int localPort) const {
        for (const auto& [socket, openedBy] : sockets_) {
            if (hasLocalAddress(socket, localIP, localPort))
                return socket;
        }
        return CURL_SOCKET_BAD;
    }

    // Every connection's socket passes through these two, so `sockets_` names exactly the
    // sockets libcurl holds open, each with the request that opened it.
    static int onSocketOpened(void* user, curl_socket_t socket, curlsocktype purpose) {
        auto* t = static_cast<Transfer*>(user);
        if (purpose == CURLSOCKTYPE_IPCXN)
            t->engine->sockets_[socket] = t->id;
        return CURL_SOCKOPT_OK;
    }

    static int onSocketClosed(void* user, curl_socket_t socket) {
        static_cast<Engine*>(user)->sockets_.erase(socket);
        return ::close(socket);
    }

    // Whether the connection at `localIP`:`localPort`, which an earlier request opened, holds
    // bytes nobody asked for: an answer longer than its Content-Length leaves its surplus
    // there, and a request sent after it would read that surplus as the start of its answer.
    // Such a connection is never used again: what it holds is read off and dropped and its
    // reading side shut, so that libcurl finds it ended and closes it.
    bool holdsLeftovers(std::uint64_t requestId, const char* localIP, int localPort) {
        for (const auto& [socket, openedBy] : sockets_) {
            if (!hasLocalAddress(socket, localIP, localPort))
                continue;
            if (openedBy == requestId)
                return false;
            pollfd waiting{socket, POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0 || waiting.revents == 0)
                return false;
            char discarded[4096];
            for (int reads = 0; reads < 16; ++reads) {
                if (::recv(socket, discarded, sizeof discarded, MSG_DONTWAIT) <= 0)
                    break;
            }
            ::shutdown(socket, SHUT_RD);
            return true;
        }
        return false;
    }

    static bool hasLocalAddress(curl_socket_t socket, const char* ip, int port) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (ip == nullptr ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        char text[INET6_ADDRSTRLEN] = {};
        int ownPort = -1;
        if (address.ss_family == AF_INET) {
            const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
            ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            ownPort = ntohs(v4.sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            ownPort = ntohs(v6.sin6_port);
        }
        return ownPort == port && std::string_view(text) == ip;
    }

    // Returns a failure when the request can't be sent as given.
    std::exception_ptr configure(Transfer& t) {
        const auto& r = t.request;
        auto invalid = [] {
            return std::make_exception_ptr(
                VelmoraError(VelmoraErrorCode::network, "Velmora request header is invalid."));
        };
        if (!isToken(r.method))
            return invalid();
        for (const auto& [name, value] : r.headers) {
            if (!isToken(name) || !isHeaderSafe(value))
                return invalid();
        }
        if (!isHeaderSafe(r.url))
            return invalid();

        if (spareHandles_.empty()) {
            t.easy = curl_->easy_init();
        } else {
            t.easy = spareHandles_.back();
            spareHandles_.pop_back();
        }
        CURL* easy = t.easy;
        if (!easy) {
            return curlFailure(CURLE_OUT_OF_MEMORY);
        }
        curl_->easy_setopt(easy, CURLOPT_PRIVATE, &t);
        curl_->easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_->easy_setopt(easy, CURLOPT_HEADERDATA, &t);
        curl_->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_->easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_->easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Engine::onPrerequest);
        curl_->easy_setopt(easy, CURLOPT_PREREQDATA, &t);
        curl_->easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Engine::onSocketOpened);
        curl_->easy_setopt(easy, CURLOPT_SOCKOPTDATA, &t);
        curl_->easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Engine::onSocketClosed);
        curl_->easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        curl_->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

        if (r.method == "HEAD") {
            curl_->easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (r.method == "GET" && !r.body) {
            curl_->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            // The body is streamed through a read callback without a seek callback, so libcurl
            // can't rewind it to send the request a second time.
            static const Data empty;
            if (!r.body)
                t.request.body = empty;
            auto size = static_cast<curl_off_t>(t.request.body->size());
            curl_->easy_setopt(easy, CURLOPT_READFUNCTION, &Engine::onRead);
            curl_->easy_setopt(easy, CURLOPT_READDATA, &t);
            if (r.method == "PUT") {
                curl_->easy_setopt(easy, CURLOPT_UPLOAD, 1L);
                curl_->easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, size);
            } else {
                curl_->easy_setopt(easy, CURLOPT_POST, 1L);
                curl_->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
                if (r.method != "POST")
                    curl_->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            }
        }
        if (r.method != "GET" && r.method != "HEAD" && r.method != "POST" && r.method != "PUT" &&
            !r.body) {
            curl_->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }

        // Suppress "Expect: 100-continue": the body goes out with the request.
        t.headerList = curl_->slist_append(t.headerList, "Expect:");
        for (const auto& [name, value] : r.headers) {
            // "Name;" is how libcurl is told to send a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            t.headerList = curl_->slist_append(t.headerList, line.c_str());
        }
        curl_->easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
        return nullptr;
    }

    std::exception_ptr failureFor(Transfer& t, CURLcode code) {
        if (t.failure)
            return std::exchange(t.failure, nullptr);
        if (code == CURLE_OK) {
            long status = 0;
            curl_->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            if (status <= 0)
                return invalidResponse();
            t.response.statusCode = status;
            return nullptr;
        }
        if (code == CURLE_UNSUPPORTED_PROTOCOL)
            return invalidResponse();
        // The second attempt refused by onPrerequest: what failed is the first one, whose
        // connection closed without an answer.
        if (code == CURLE_ABORTED_BY_CALLBACK && t.attempts > 1)
            return curlFailure(CURLE_GOT_NOTHING);
        // Likewise for a request with a body: libcurl rewinds the body only to send it again,
        // and fails as it cannot, before the prerequest callback is asked.
        if (code == CURLE_SEND_FAIL_REWIND)
            return curlFailure(CURLE_GOT_NOTHING);
        return curlFailure(code);
    }

    void finish(CURL* easy, std::exception_ptr failure) {
        auto it = active_.find(easy);
        if (it == active_.end())
            return;
        auto transfer = std::move(it->second);
        active_.erase(it);
        curl_->multi_remove_handle(multi_, easy);
        complete(std::move(transfer), std::move(failure));
    }

    void sendAgainOnFreshConnection(Transfer& t) {
        curl_->multi_remove_handle(multi_, t.easy);
        t.leftoversFound = false;
        t.onFreshConnection = true;
        t.response = {};
        t.bodyOffset = 0;
        t.bytesSent = 0;
        t.bytesTaken = 0;
        t.socket = CURL_SOCKET_BAD;
        curl_->easy_setopt(t.easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_->multi_add_handle(multi_, t.easy);
    }

    void run() {
        if (!awaitFirstRequest())
            return;
        if (auto failure = loadLibrary()) {
            refuseEveryRequest(failure);
            return;
        }
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            std::vector<std::uint64_t> cancels;
            bool stopping;
            {
                std::lock_guard guard(mutex_);
                incoming.swap(incoming_);
                cancels.swap(cancels_);
                stopping = stopping_;
            }
            for (auto& transfer : incoming) {
                if (auto failure = configure(*transfer)) {
                    complete(std::move(transfer), std::move(failure));
                    continue;
                }
                CURL* easy = transfer->easy;
                transfer->lastActivity = Clock::now();
                const auto& r = transfer->request;
                transfer->overallDeadline =
                    transfer->lastActivity +
                    clockDuration(r.overallTimeout
                                      ? *r.overallTimeout
                                      : r.timeout * VelmoraHTTPRequest::overallTimeoutFactor);
                active_.emplace(easy, std::move(transfer));
                curl_->multi_add_handle(multi_, easy);
            }
            for (auto id : cancels) {
                auto it = std::find_if(active_.begin(), active_.end(),
                                       [id](const auto& entry) { return entry.second->id == id; });
                if (it != active_.end())
                    finish(it->first, cancelled());
            }
            if (stopping) {
                while (!active_.empty())
                    finish(active_.begin()->first, cancelled());
                return;
            }

            int running = 0;
            curl_->multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_->multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                auto it = active_.find(message->easy_handle);
                if (it == active_.end())
                    continue;
                if (message->data.result == CURLE_ABORTED_BY_CALLBACK &&
                    it->second->leftoversFound) {
                    sendAgainOnFreshConnection(*it->second);
                    continue;
                }
                finish(message->easy_handle, failureFor(*it->second, message->data.result));
            }

            // With nothing in flight the thread sleeps until `start`, `cancel` or the destructor
            // wakes it; libcurl shortens the wait for timers of its own.
            auto now = Clock::now();
            auto wait = std::chrono::milliseconds(std::numeric_limits<int>::max());
            std::vector<CURL*> idle;
            for (const auto& [easy, transfer] : active_) {
                if (transfer->request.body && !transfer->headersDone)
                    noteBytesGoingOut(*transfer);
                // The request's own progress restarts the idle time-out, never the overall one.
                auto deadline =
                    std::min(transfer->lastActivity + clockDuration(transfer->request.timeout),
                             transfer->overallDeadline);
                if (deadline <= now) {
                    idle.push_back(easy);
                } else {
                    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(std::min(
                                              deadline - now, lookAgainWithin(*transfer))));
                }
            }
            for (CURL* easy : idle)
                finish(easy, curlFailure(CURLE_OPERATION_TIMEDOUT));
            if (!idle.empty())
                continue;
            curl_->multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
            wakeups_.fetch_add(1, std::memory_order_relaxed);
        }
    }

public:
    std::uint64_t wakeups() const { return wakeups_.load(std::memory_order_relaxed); }

private:
    const std::string libraryName_;
    /// Set once by the thread, under `mutex_`, when the first request comes.
    std::shared_ptr<const CurlLibrary> curl_;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    std::vector<std::uint64_t> cancels_;
    std::map<CURL*, std::unique_ptr<Transfer>> active_;
    /// Handles of finished requests, reset, for the next ones. Touched only on the thread.
    std::vector<CURL*> spareHandles_;
    static constexpr std::size_t maxSpareHandles = 8;
    /// Every socket libcurl holds open, with the id of the request that opened it.
    std::map<curl_socket_t, std::uint64_t> sockets_;
    std::atomic<std::uint64_t> nextId_{1};
    std::atomic<std::uint64_t> wakeups_{0};
};

VelmoraURLSessionTransport::VelmoraURLSessionTransport()
    : engine_(std::make_shared<Engine>(detail::CurlLibrary::defaultName)) {}

VelmoraURLSessionTransport::~VelmoraURLSessionTransport() = default;

std::uint64_t detail::TransportProbe::wakeups(const VelmoraURLSessionTransport& transport) {
    return transport.engine_->wakeups();
}

void detail::TransportProbe::useCurlLibrary(VelmoraURLSessionTransport& transport,
                                            std::string libraryName) {
    transport.engine_ =
        std::make_shared<VelmoraURLSessionTransport::Engine>(std::move(libraryName));
}

void VelmoraURLSessionTransport::asyncSend(VelmoraHTTPRequest request, Handler handler) {
    engine_->start(std::move(request), std::move(handler));
}

} // namespace velmora
