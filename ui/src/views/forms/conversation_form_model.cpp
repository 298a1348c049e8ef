/*
 * Turns a conversation form and the user's answers into the state the form view shows and submits.
 * Answers hold a text per field id plus a set of chosen options for each multi-select field.
 * contractValues converts them into JSON by field type, and ConversationFormContract uses those
 * values to decide which fields are visible and what gets submitted. conversationFormModel
 * combines styling, status, visible fields and submit state, and for forms that are not pending it
 * stops before adding any fields.
 */
#include "views/forms/conversation_form_model.hpp"

#include "detail/text/number_description.hpp"
#include "detail/text/text.hpp"
#include "velmora/conversation_form_contract.hpp"
#include "velmora/error.hpp"
#include "velmora/procedure_locale_catalog.hpp"
#include "views/shared/widget_view_model.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velmora::detail {

namespace {

using text::trimmed;

// A function-local static keeps the returned reference valid when the id has no answer.
const std::string& textAnswer(const ConversationFormAnswers& answers, const std::string& id) {
    static const std::string empty;
    const auto found = answers.values.find(id);
    return found == answers.values.end() ? empty : found->second;
}

// Whether an unsigned number text that does not fit a double is too large (else too small): a
// negative exponent makes it small, and so does a text without one whose whole part is zero.
bool overflows(std::string_view number, bool hex) {
    // The search for '-' starts at the exponent, so only the exponent's own sign counts. For
    // example, "1e400" is large, "1e-400" is small, "0.000…1" with no exponent is small, and
    // "123…9" is large.
    const auto exponent = number.find_first_of(hex ? "pP" : "eE");
    if (exponent != std::string_view::npos)
        return number.find('-', exponent) == std::string_view::npos;
    const auto whole = number.substr(0, number.find('.'));
    return whole.find_first_not_of('0') != std::string_view::npos;
}

} // namespace

// Any other type, "number" included, is edited as plain text.
FormEditorKind formEditorKind(std::string_view type) {
    if (type == "boolean")
        return FormEditorKind::toggle;
    if (type == "select")
        return FormEditorKind::select;
    if (type == "multi_select")
        return FormEditorKind::multiSelect;
    if (type == "date")
        return FormEditorKind::date;
    return FormEditorKind::text;
}

// Arrays, objects and null give empty text, and numbers go through describeNumber.
std::string prefilledText(const std::optional<JSONValue>& value) {
    if (!value)
        return {};
    if (const auto* text = value->ifString())
        return *text;
    if (const auto* number = value->ifNumber())
        return describeNumber(*number);
    if (const auto* flag = value->ifBool())
        return *flag ? "true" : "false";
    return {};
}

// The first pass gives every field a text entry, multi-select fields too. The second fills
// selections only for multi-select fields whose value is an array, skipping non-string elements
// and merging duplicates in the set.
ConversationFormAnswers seedAnswers(const VelmoraConversationForm& form) {
    ConversationFormAnswers answers;
    for (const auto& field : form.fields)
        answers.values[field.id] = prefilledText(field.value);
    for (const auto& field : form.fields) {
        if (field.type != "multi_select" || !field.value || !field.value->ifArray())
            continue;
        std::set<std::string> chosen;
        for (const auto& element : *field.value->ifArray())
            if (const auto* text = element.ifString())
                chosen.insert(*text);
        answers.selectedValues[field.id] = std::move(chosen);
    }
    return answers;
}

// Accepts one optional sign followed by a decimal number, or by a hex number after "0x". For
// example, "-0x1p3" reads hex "1p3" as 8 and returns -8. "0x" alone is too short to count as hex,
// so "0" parses, the "x" is left over, and the result is nothing.
std::optional<double> readNumber(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // from_chars takes no sign of its own after the one read above.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
        format = std::chars_format::hex;
        // This rejects "0x-1", where the sign would come after the prefix.
        if (rest.empty() || rest.front() == '+' || rest.front() == '-')
            return std::nullopt;
    }
    // Out of range reads as infinity or zero, the nearest doubles (the contract then refuses an
    // infinite number).
    double value = 0;
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), value, format);
    // Trailing text such as "12abc" makes the whole answer unreadable, not 12.
    if (end != rest.data() + rest.size())
        return std::nullopt;
    // For example, "1e400" becomes infinity and "-1e400" becomes minus infinity after the sign is
    // applied.
    if (error == std::errc::result_out_of_range) {
        value = overflows(rest, format == std::chars_format::hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Number fields map empty text to null and unreadable text to the trimmed text itself, which is
// left for the contract to judge. Boolean fields compare the untrimmed answer, so only the exact
// texts "true" and "false" count. Multi-select fields follow the order of the field's options and
// drop chosen values that are not among them. Every other type sends its trimmed text.
JSONValue::Object contractValues(const VelmoraConversationForm& form,
                                 const ConversationFormAnswers& answers) {
    JSONValue::Object result;
    for (const auto& field : form.fields) {
        const std::string text = trimmed(textAnswer(answers, field.id));
        if (field.type == "number") {
            if (text.empty())
                result[field.id] = nullptr;
            else if (const auto number = readNumber(text))
                result[field.id] = *number;
            else
                result[field.id] = text;
        } else if (field.type == "boolean") {
            const auto& raw = textAnswer(answers, field.id);
            result[field.id] = raw == "true"    ? JSONValue(true)
                               : raw == "false" ? JSONValue(false)
                                                : JSONValue(nullptr);
        } else if (field.type == "multi_select") {
            JSONValue::Array chosen;
            if (const auto found = answers.selectedValues.find(field.id);
                found != answers.selectedValues.end())
                for (const auto& option : field.options)
                    if (found->second.contains(option))
                        chosen.emplace_back(option);
            result[field.id] = std::move(chosen);
        } else {
            result[field.id] = text;
        }
    }
    return result;
}

bool requiredValuesPresent(const VelmoraConversationForm& form,
                           const ConversationFormAnswers& answers) {
    // Visibility is judged on the current values, so a required field that is hidden does not
    // block submission.
    for (const auto& field :
         ConversationFormContract::visibleFields(form, contractValues(form, answers))) {
        if (!field.required)
            continue;
        if (field.type == "multi_select") {
            const auto found = answers.selectedValues.find(field.id);
            if (found == answers.selectedValues.end() || found->second.empty())
                return false;
        } else if (trimmed(textAnswer(answers, field.id)).empty()) {
            return false;
        }
    }
    return true;
}

std::optional<JSONValue::Object> formSubmissionValues(const VelmoraConversationForm& form,
                                                      const ConversationFormAnswers& answers) {
    try {
        // A contract error becomes nothing, and its message is not passed on.
        return ConversationFormContract::submissionValues(form, contractValues(form, answers));
    } catch (const VelmoraError&) {
        return std::nullopt;
    }
}

ConversationFormModel conversationFormModel(const VelmoraConversationForm& form,
                                            const ConversationFormAnswers& answers,
                                            bool validationFailed, bool actionInFlight,
                                            const VelmoraWidgetCopy& copy,
                                            const VelmoraWidgetAppearance& appearance,
                                            const VelmoraPlatformSettingsValues& platform) {
    ConversationFormModel model;
    model.dark = usesDarkPalette(appearance.mode, platform.colorScheme);
    const auto& palette = model.dark ? appearance.dark : appearance.light;
    const double scale = platform.textScale;
    const auto& typography = appearance.typography;
    model.font = systemFontSpec(VelmoraTextStyle::footnote, std::nullopt, scale);
    model.titleFont =
        systemFontSpec(VelmoraTextStyle::headline, VelmoraFontWeight::semibold, scale);
    // With a 16 px base size, labels are 13 px and label line spacing is 5.6.
    model.labelFont = widgetFontSpec(typography.fontFamily, typography.fontSizePx * 0.8125,
                                     VelmoraTextStyle::footnote, VelmoraFontWeight::medium, scale);
    model.labelLineSpacing = typography.fontSizePx * 0.35;
    model.text = colorFromHex(palette.text);
    model.mutedText = colorFromHex(palette.mutedText);
    model.background = colorFromHex(palette.raisedSurface);
    model.border = colorFromHex(palette.border).withOpacity(0.6);
    model.submitStyle = {.font = widgetFontSpec(typography.fontFamily, typography.fontSizePx,
                                                VelmoraTextStyle::body, VelmoraFontWeight::medium,
                                                scale),
                         .foreground = colorFromHex(palette.text),
                         .background = colorFromHex(palette.raisedSurface),
                         .border = colorFromHex(palette.border).withOpacity(0.65),
                         .radius = appearance.controlRadiusPx,
                         .borderWidth = std::max(appearance.borderWidthPx, 1.0)};

    model.title = form.name;
    // A submitted form shows only its status, with no fields or submit state. Any status other
    // than "pending" is shown as expired, and that case sets no status identifier.
    if (form.status == "submitted") {
        model.status = FormStatusDisplay::submitted;
        model.statusText = copyText(copy, {"form.submitted"});
        model.statusIdentifier = "velmora.widget.form.submitted";
        return model;
    }
    if (form.status != "pending") {
        model.status = FormStatusDisplay::expired;
        model.statusText = copyText(copy, {"form.expired"});
        return model;
    }
    for (auto& field :
         ConversationFormContract::visibleFields(form, contractValues(form, answers))) {
        FormFieldModel item;
        item.kind = formEditorKind(field.type);
        item.label = field.name + (field.required ? " *" : "");
        item.accessibleName = item.label;
        item.identifier = "velmora.widget.form.field." + field.id;
        item.field = std::move(field);
        model.fields.push_back(std::move(item));
    }
    if (validationFailed)
        model.validationMessage = copyText(copy, {"form.submitFailed", "status.failed"});
    model.busy = actionInFlight;
    model.workingText = copyText(copy, {"status.working"});
    model.submitLabel = form.submitLabel;
    // Submission is enabled on required answers alone; the contract's own checks run only in
    // formSubmissionValues.
    model.submitEnabled = !actionInFlight && requiredValuesPresent(form, answers);
    return model;
}

std::vector<std::string> filteredOptions(const std::vector<std::string>& options,
                                         std::string_view query) {
    // Matching is a case-insensitive substring search on the trimmed query. For example, " Ap "
    // matches "Apple" and "grape", and a blank query shows every option.
    const std::string needle = text::lowercased(trimmed(query));
    if (needle.empty())
        return options;
    std::vector<std::string> shown;
    for (const auto& option : options)
        if (text::lowercased(option).find(needle) != std::string::npos)
            shown.push_back(option);
    return shown;
}

std::string optionSearchTitle(std::string_view locale, const std::string& fieldName) {
    // Falls back to the field name when the catalog has no search title for the locale.
    if (auto text = WidgetProcedureLocaleCatalog::message(locale, "help.search", {}, std::nullopt))
        return std::move(*text);
    return fieldName;
}

} // namespace velmora::detail
