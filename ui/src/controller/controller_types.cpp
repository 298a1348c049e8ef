/*
 * Turns the widget's enums into text. View modes go through the shared enum-text macro, fed with
 * their three texts. Each widget property maps to a name string, looked up by its numeric value.
 */
#include "velmora/ui/widget_controller_types.hpp"

#include "detail/json/enum_text.hpp"

#include <array>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 3> kViewModeTexts = {"home", "messages", "help"};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraWidgetViewMode, velmoraWidgetViewModeFromRawValue,
                            kViewModeTexts)

std::string_view propertyName(VelmoraWidgetProperty property) noexcept {
    // Indexed by the property's underlying value, so entry i names enum value i; the entries must
    // stay in the enum's declaration order.
    static constexpr std::array<std::string_view, 32> names = {
        "messages",
        "snapshot",
        "loadingState",
        "isLoadingConfiguration",
        "error",
        "draft",
        "pendingAttachments",
        "isMounted",
        "isOpen",
        "isForeground",
        "isActionInFlight",
        "hostActionResult",
        "hostActionResultActionID",
        "voiceState",
        "voiceEnabledByServer",
        "content",
        "screen",
        "messagesAvailable",
        "helpAvailable",
        "navigationReady",
        "availability",
        "workspacePublicName",
        "helpQuery",
        "activeFAQID",
        "activeWorkflowID",
        "activeWorkflowStepID",
        "isInitialNavigationResolved",
        "helpError",
        "mutationInFlight",
        "activeHostActionRequestId",
        "configurationError",
        "attachmentError",
    };
    const auto index = static_cast<std::size_t>(property);
    // Any value at or past 32, including a negative value wrapped by the cast to size_t, yields an
    // empty string_view instead of reading past the array.
    return index < names.size() ? names[index] : std::string_view();
}

} // namespace velmora
