#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmora {
class VelmoraWidgetClient;
}

// Texts the widget shows in its own words, beside the copy of the widget's design: what became of
// a send that failed (a message that went without its files, files that did not go). Each is
// held in the four locales of the copy (resources/widget-own-texts.json, compiled in). They name
// no code of the service: those stay in the errors a host logs.
namespace velmora::detail {

/// The text of `key` in `locale` ("en", "de", "es" or "uk", or a region of one; English for any
/// other), its
/// placeholders ("{name}") filled from `values`. The empty text for an unknown key.
std::string ownText(std::string_view locale, std::string_view key,
                    const std::map<std::string, std::string>& values = {});

/// The client's locale, the last part of its drafts identity: the texts' locale when no view says
/// the widget's (`ControllerFacilities::textLocale`).
std::string ownTextLocale(const VelmoraWidgetClient& client);

/// The generated source of the packaged file.
std::string_view widgetOwnTextsResource() noexcept;

} // namespace velmora::detail
