/*
 * Runs a loopback TCP server for tests. An accept thread hands each new connection, with its index
 * in accept order, to the test's script on a worker thread of its own, and the script reads
 * requests and writes raw bytes through RawConnection. RawConnection parses a request head up to
 * the blank line and then a Content-Length body, keeping any bytes read past one request in
 * buffer_ for the next. The accept thread and the destructor share the accepted descriptors and
 * worker threads under mutex_, and the destructor stops accepting before it wakes and joins the
 * workers.
 */
#include "support/raw_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace velmora::testing {

std::optional<RawRequest> RawConnection::readRequest() {
    return read(65536, std::chrono::milliseconds(0));
}

std::optional<RawRequest> RawConnection::readRequestSlowly(std::size_t bytesPerRead,
                                                           std::chrono::milliseconds pause) {
    return read(bytesPerRead, pause);
}

std::optional<RawRequest> RawConnection::read(std::size_t bytesPerRead,
                                              std::chrono::milliseconds pause) {
    // The head is read at once; only the body comes slowly.
    auto fill = [this, bytesPerRead, pause](bool body) {
        char chunk[65536];
        std::size_t wanted = sizeof chunk;
        // A body read takes at most bytesPerRead bytes, after the pause; head reads take up to the
        // whole chunk. Example: a 10-byte body with nothing buffered and bytesPerRead 3 takes four
        // reads.
        if (body) {
            wanted = std::min(wanted, bytesPerRead);
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
        ssize_t n = ::recv(fd_, chunk, wanted, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t end;
    // Earlier calls may have left bytes in buffer_, so a complete head already there is parsed
    // without reading anything.
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill(false))
            return std::nullopt;
    }
    RawRequest request;
    std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1", s1 is 3 and s2 is 6, giving method "GET" and target "/a".
    auto s1 = first.find(' ');
    auto s2 = first.find(' ', s1 + 1);
    request.method = first.substr(0, s1);
    request.target = first.substr(s1 + 1, s2 - s1 - 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos)
            next = head.size();
        std::string line = head.substr(pos, next - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::string value = line.substr(colon + 1);
            // Only leading spaces are dropped from a value, and a repeated header name keeps its
            // last value.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        pos = next + 2;
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
        length = std::stoul(it->second);
    }
    // Body bytes read together with the head count towards the length; anything past it stays in
    // buffer_ for the next request.
    while (buffer_.size() < length) {
        if (!fill(true))
            return std::nullopt;
    }
    request.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return request;
}

bool RawConnection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer return false here instead of raising SIGPIPE;
        // the loop resends whatever a partial send left.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::waitForPeerClose(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        // Polls in 50 ms steps; data the peer still sends is read and dropped, and a recv of zero
        // or less counts as closed.
        if (::poll(&p, 1, 50) > 0) {
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return true;
        }
    }
    return false;
}

RawHttpServer::RawHttpServer(Script script) : RawHttpServer(std::move(script), 0) {}

RawHttpServer::RawHttpServer(Script script, int receiveBufferBytes) : script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set before listening: an accepted connection takes it over, window scaling included.
    if (receiveBufferBytes > 0)
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                     sizeof receiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below into port_.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    socklen_t size = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, once port_ is set and the socket listens.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
    // The order matters. Setting stopping_ and closing the listening socket end the accept loop
    // within one 50 ms poll. Joining that loop first means no worker or descriptor is added while
    // the rest are shut down.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    acceptThread_.join();
    {
        std::lock_guard guard(mutex_);
        // Shutting each connection down wakes a script blocked in recv or send, so its worker can
        // end and be joined.
        for (int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : workers_)
        worker.join();
    // Descriptors are closed only here, after every worker has ended, so no number is reused while
    // a script still holds it.
    for (int fd : fds_)
        ::close(fd);
}

std::string RawHttpServer::url(std::string_view path) const {
    return "http://localhost:" + std::to_string(port_) + std::string(path);
}

void RawHttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms poll lets the loop notice stopping_ instead of blocking in accept.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        // fetch_add gives connections indexes counting from 0, so connections() is the number
        // accepted so far.
        int index = connections_.fetch_add(1);
        std::lock_guard guard(mutex_);
        fds_.push_back(fd);
        workers_.emplace_back([this, fd, index] {
            RawConnection connection(fd);
            // After the script returns, the worker shuts the connection down so the peer sees it
            // closed, leaving the close itself to the destructor.
            script_(connection, index);
            ::shutdown(fd, SHUT_RDWR);
        });
    }
}

std::string responseHead(int status, const std::vector<std::string>& headers) {
    // The reason phrase is always X. Example: responseHead(200, {"Content-Length: 2"}) gives
    // "HTTP/1.1 200 X\r\nContent-Length: 2\r\n\r\n".
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    for (const auto& header : headers)
        head += header + "\r\n";
    return head + "\r\n";
}

} // namespace velmora::testing
