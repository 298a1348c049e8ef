#pragma once

// What the benchmarks against the local widget service share: a service that sends no replies,
// the client's configuration for it, and a raw libcurl POST of a message on one kept-alive
// connection, the floor a client's send is measured against.

#include "detail/encoding/uuid.hpp"
#include "velmora/configuration.hpp"
#include "widget_service.hpp"

#include <boost/asio/awaitable.hpp>
#include <curl/curl.h>

#include <string>
#include <utility>

namespace velmora::bench {

inline tools::WidgetService::Options quietService() {
    tools::WidgetService::Options options;
    options.assistantDelay.reset(); // no replies: only the send is measured
    return options;
}

inline VelmoraConfiguration benchConfiguration(const std::string& origin) {
    return VelmoraConfiguration({.apiOrigin = origin,
                                 .integrationId = "local-demo",
                                 .accountScope = "bench",
                                 .locale = "en",
                                 .credentialProvider = []() -> boost::asio::awaitable<std::string> {
                                     co_return "bench-token";
                                 },
                                 .pollInterval = 1.0});
}

/// A raw libcurl POST of a message body, on one kept-alive connection.
class RawPoster {
public:
    RawPoster(std::string url, std::string sessionToken)
        : url_(std::move(url)), token_(std::move(sessionToken)), curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &discard);
    }
    ~RawPoster() { curl_easy_cleanup(curl_); }
    RawPoster(const RawPoster&) = delete;
    RawPoster& operator=(const RawPoster&) = delete;

    /// A message's body as the client encodes it, under `key`.
    static std::string body(const std::string& key) {
        return R"({"idempotencyKey":")" + key +
               R"(","integrationPublicId":"local-demo","locale":"en","message":"How long does delivery take?","startedAt":"2026-01-01T00:00:00Z"})";
    }

    void post() {
        const std::string key = detail::uuidString();
        const std::string body = RawPoster::body(key);
        curl_slist* headers = nullptr;
        for (std::string h :
             {std::string("Accept: application/json"),
              std::string("Content-Type: application/json"),
              std::string("x-velmora-client: native-v1"),
              std::string("Authorization: Bearer bench-token"),
              "x-velmora-session-token: " + token_, "x-velmora-idempotency-key: " + key}) {
            headers = curl_slist_append(headers, h.c_str());
        }
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_perform(curl_);
        curl_slist_free_all(headers);
    }

private:
    static std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
        return size * count;
    }

    std::string url_;
    std::string token_;
    CURL* curl_;
};

} // namespace velmora::bench
