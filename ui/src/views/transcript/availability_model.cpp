/*
 * Turns the widget's availability snapshot into localised status and reply texts and a card model
 * ready to draw. Every text is looked up through catalogueText, which asks the procedure locale
 * catalogue for a keyed message and yields an empty string when there is none. availabilityReply
 * first sorts the expected minutes into a duration bucket and resolves that phrase. It then passes
 * the phrase as the "time" parameter of a reply key chosen by state and by whether the estimate
 * comes from an SLA. availabilityCardModel joins the two texts with the dot colour, fonts and
 * palette colours taken from the panel context.
 */
#include "views/transcript/availability_model.hpp"

#include "velmora/procedure_locale_catalog.hpp"

#include <algorithm>

namespace velmora::detail {

namespace {

std::string catalogueText(const std::string& locale, const std::string& key,
                          const std::map<std::string, std::string>& parameters = {}) {
    // A missing message becomes the empty string, so no caller has to handle an absent value.
    return WidgetProcedureLocaleCatalog::message(locale, key, parameters, std::nullopt)
        .value_or(std::string());
}

} // namespace

std::optional<std::string> availabilityDurationKey(std::optional<std::int64_t> minutes) {
    if (!minutes || *minutes < 1)
        return std::nullopt;
    const std::int64_t m = *minutes;
    // Each bound is an inclusive upper limit: 5 gives fewMinutes, 6 gives 15Minutes, 60 gives
    // oneHour, 61 gives fewHours, 1440 gives oneBusinessDay, and 1441 or more gives
    // severalBusinessDays.
    if (m <= 5)
        return "availability.duration.fewMinutes";
    if (m <= 15)
        return "availability.duration.15Minutes";
    if (m <= 30)
        return "availability.duration.30Minutes";
    if (m <= 60)
        return "availability.duration.oneHour";
    if (m <= 240)
        return "availability.duration.fewHours";
    if (m <= 1440)
        return "availability.duration.oneBusinessDay";
    return "availability.duration.severalBusinessDays";
}

std::string availabilityMessage(const VelmoraWidgetAvailability& availability,
                                const std::string& locale) {
    const auto& keys = availability.messageKeys;
    switch (availability.snapshot.state) {
    case VelmoraWidgetAvailabilityState::teamOnline:
        return catalogueText(locale, keys.teamOnline);
    case VelmoraWidgetAvailabilityState::aiOnline:
        return catalogueText(locale, keys.aiOnline);
    case VelmoraWidgetAvailabilityState::busy:
        return catalogueText(locale, keys.busy);
    case VelmoraWidgetAvailabilityState::offline:
        // Offline breaks out of the switch, so it shares the fallback below with any state outside
        // the four named ones.
        break;
    }
    return catalogueText(locale, keys.offline);
}

std::string availabilityReply(const VelmoraWidgetAvailability& availability,
                              const std::string& locale) {
    const auto& keys = availability.messageKeys;
    const auto durationKey = availabilityDurationKey(availability.snapshot.expectedReplyMinutes);
    if (!durationKey)
        return catalogueText(locale, keys.replyUnknown);
    const std::string duration = catalogueText(locale, *durationKey);
    // Only the sla source selects the *Sla variant of a key. Every other source uses the plain
    // key.
    const bool sla =
        availability.snapshot.expectedReplySource == VelmoraWidgetReplyExpectationSource::sla;
    const std::string* key = nullptr;
    switch (availability.snapshot.state) {
    case VelmoraWidgetAvailabilityState::teamOnline:
        key = sla ? &keys.replyTeamSla : &keys.replyTeam;
        break;
    case VelmoraWidgetAvailabilityState::aiOnline:
        key = sla ? &keys.replyAiSla : &keys.replyAi;
        break;
    case VelmoraWidgetAvailabilityState::busy:
        key = sla ? &keys.replyBusySla : &keys.replyBusy;
        break;
    case VelmoraWidgetAvailabilityState::offline:
        key = sla ? &keys.replyOfflineSla : &keys.replyOffline;
        break;
    }
    // Example: teamOnline with source sla and 10 minutes selects replyTeamSla, and its time
    // parameter is the text of availability.duration.15Minutes.
    return catalogueText(locale, *key, {{"time", duration}});
}

VelmoraColor availabilityColor(VelmoraWidgetAvailabilityState state, const PanelContext& context) {
    switch (state) {
    case VelmoraWidgetAvailabilityState::teamOnline:
        return systemGreen(context.dark);
    case VelmoraWidgetAvailabilityState::aiOnline:
        // The assistant's dot follows the design's accent colour. The other states use fixed
        // system hues, or the muted text colour.
        return context.color(&VelmoraWidgetPalette::accent);
    case VelmoraWidgetAvailabilityState::busy:
        return systemOrange(context.dark);
    case VelmoraWidgetAvailabilityState::offline:
        break;
    }
    return context.color(&VelmoraWidgetPalette::mutedText);
}

std::optional<AvailabilityCardModel>
availabilityCardModel(const std::optional<VelmoraWidgetAvailability>& availability,
                      const PanelContext& context) {
    // The card is absent both when there is no availability and when the widget is set not to show
    // it.
    if (!availability || !availability->showAgentAvailability)
        return std::nullopt;
    const auto& appearance = context.appearance();
    const double base = appearance.typography.fontSizePx;
    const std::string& locale = context.experience.locale;
    AvailabilityCardModel model;
    model.status = availabilityMessage(*availability, locale);
    model.reply = availabilityReply(*availability, locale);
    // The space is added even when one text is empty, so the name can start or end with a space.
    model.accessibleName = model.status + " " + model.reply;
    model.dot = availabilityColor(availability->snapshot.state, context);
    // Each font shrinks from the base size but has a floor. A base of 16 gives 14 for the status
    // and 12 for the reply. A base of 13 gives 12 for the status (from the floor) and 11 for the
    // reply (the floor, since 13 − 4 is only 9).
    model.statusFont =
        context.font(std::max(base - 2, 12.0), VelmoraTextStyle::body, VelmoraFontWeight::semibold);
    model.replyFont = context.font(std::max(base - 4, 11.0), VelmoraTextStyle::footnote);
    model.statusColor = context.color(&VelmoraWidgetPalette::text);
    model.replyColor = context.color(&VelmoraWidgetPalette::mutedText);
    model.background = context.color(&VelmoraWidgetPalette::raisedSurface);
    model.border = context.color(&VelmoraWidgetPalette::border).withOpacity(0.35);
    model.spacing = appearance.spacing.xsPx;
    model.dotSpacing = appearance.spacing.smPx;
    return model;
}

} // namespace velmora::detail
