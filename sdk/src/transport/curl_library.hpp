#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace velmora::detail {

/// libcurl, loaded when the transport first needs it rather than when the program starts:
/// libcurl and what it pulls in (TLS, Kerberos, LDAP, ...) cost a host's start-up a good part
/// of its time before `main`, even when no request is ever made. Holds the functions the
/// transport calls.
struct CurlLibrary {
    static constexpr const char* defaultName = "libcurl.so.4";

    /// The default library, loaded and initialised once per process on first call. Throws
    /// `VelmoraError` (network) when it or one of its functions can't be loaded, every time.
    static std::shared_ptr<const CurlLibrary> shared();
    /// Loads `name` afresh; throws as `shared` does.
    static std::shared_ptr<const CurlLibrary> load(const std::string& name);

    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
};

} // namespace velmora::detail
