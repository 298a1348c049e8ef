#pragma once

#include "velmora/export.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::detail {

/// The one object of `kind` that keeps `file` in this process: the live one when there is one,
/// else what `make` builds, kept (weakly) for the stores built for that file while it lives.
/// Files are told apart by their absolute, normalised path with every existing link resolved.
std::shared_ptr<void> sharedStoreFileObject(std::string_view kind,
                                            const std::filesystem::path& file,
                                            const std::function<std::shared_ptr<void>()>& make);

} // namespace velmora::detail
