#include "detail/files/shared_store_files.hpp"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace velmora::detail {
namespace {

namespace fs = std::filesystem;

std::string fileKey(std::string_view kind, const fs::path& file) {
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    if (error) {
        absolute = file;
    }
    fs::path canonical = fs::weakly_canonical(absolute, error);
    if (error) {
        canonical = absolute.lexically_normal();
    }
    std::string key(kind);
    key += '\0';
    key += canonical.string();
    return key;
}

} // namespace

std::shared_ptr<void> sharedStoreFileObject(std::string_view kind, const fs::path& file,
                                            const std::function<std::shared_ptr<void>()>& make) {
    // Two store objects on one file would each rewrite it from a copy of their own and undo
    // each other's changes: every store of a file in this process shares one object.
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<void>> objects;

    const std::string key = fileKey(kind, file);
    const std::lock_guard lock(mutex);
    if (auto found = objects.find(key); found != objects.end()) {
        if (auto live = found->second.lock()) {
            return live;
        }
    }
    std::erase_if(objects, [](const auto& entry) { return entry.second.expired(); });
    auto made = make();
    objects.insert_or_assign(key, made);
    return made;
}

} // namespace velmora::detail
