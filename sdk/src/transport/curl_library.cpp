/*
 * Loads libcurl at run time with dlopen and fills a CurlLibrary with pointers to the functions the
 * transport calls, then runs libcurl's global initialisation. A missing library, a missing symbol
 * or a failed initialisation each becomes a network VelmoraError whose detail names the library
 * and the reason. shared() loads the default name once per process and keeps either the library or
 * the captured error for every later caller.
 */
#include "transport/curl_library.hpp"

#include "velmora/error.hpp"

#include <exception>

#include <dlfcn.h>

namespace velmora::detail {
namespace {

// The transport's usual network failure, its cause for the host's log.
[[noreturn]] void failToLoad(const std::string& name, const char* reason) {
    throw VelmoraError(VelmoraErrorCode::network, "Velmora network request failed.")
        .withDetail("could not load " + name + ": " + (reason ? reason : "unknown reason"));
}

template <typename Function>
void resolve(void* handle, const std::string& name, const char* symbol, Function& function) {
    ::dlerror();
    // dlerror is cleared just before, so the message read after a null result belongs to this
    // lookup and not to an earlier call.
    void* address = ::dlsym(handle, symbol);
    if (!address)
        failToLoad(name, ::dlerror());
    function = reinterpret_cast<Function>(address);
}

} // namespace

std::shared_ptr<const CurlLibrary> CurlLibrary::load(const std::string& name) {
    // Local, so that libcurl's names never stand in for another copy's in the same process. The
    // handle stays open for the rest of the process, as a linked library would.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        failToLoad(name, ::dlerror());
    auto library = std::make_shared<CurlLibrary>();
    // A library missing any one of these symbols fails as a whole; the first missing name throws
    // and stops the load.
    resolve(handle, name, "curl_global_init", library->global_init);
    resolve(handle, name, "curl_easy_strerror", library->easy_strerror);
    resolve(handle, name, "curl_easy_init", library->easy_init);
    resolve(handle, name, "curl_easy_setopt", library->easy_setopt);
    resolve(handle, name, "curl_easy_getinfo", library->easy_getinfo);
    resolve(handle, name, "curl_easy_reset", library->easy_reset);
    resolve(handle, name, "curl_easy_cleanup", library->easy_cleanup);
    resolve(handle, name, "curl_slist_append", library->slist_append);
    resolve(handle, name, "curl_slist_free_all", library->slist_free_all);
    resolve(handle, name, "curl_multi_init", library->multi_init);
    resolve(handle, name, "curl_multi_cleanup", library->multi_cleanup);
    resolve(handle, name, "curl_multi_add_handle", library->multi_add_handle);
    resolve(handle, name, "curl_multi_remove_handle", library->multi_remove_handle);
    resolve(handle, name, "curl_multi_perform", library->multi_perform);
    resolve(handle, name, "curl_multi_info_read", library->multi_info_read);
    resolve(handle, name, "curl_multi_poll", library->multi_poll);
    resolve(handle, name, "curl_multi_wakeup", library->multi_wakeup);
    // The failure code is put into words by the library's own easy_strerror, which is why that
    // function is resolved before init runs.
    if (CURLcode code = library->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        failToLoad(name, library->easy_strerror(code));
    return library;
}

std::shared_ptr<const CurlLibrary> CurlLibrary::shared() {
    struct Loaded {
        std::shared_ptr<const CurlLibrary> library;
        std::exception_ptr failure;
    };
    // Built once, by whichever thread asks first; the others wait for it.
    static const Loaded loaded = [] {
        try {
            return Loaded{load(defaultName), nullptr};
        } catch (const VelmoraError&) {
            // Only VelmoraError is kept; any other exception leaves the static unset, so C++ runs
            // the initialiser again on the next call.
            return Loaded{nullptr, std::current_exception()};
        }
    }();
    // A kept failure is rethrown on every call, so a failed default load is never retried in this
    // process.
    if (loaded.failure)
        std::rethrow_exception(loaded.failure);
    return loaded.library;
}

} // namespace velmora::detail
