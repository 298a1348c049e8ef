#include "controller/own_texts.hpp"

#include "controller/controller_facilities.hpp"
#include "detail/json/json.hpp"
#include "velmora/ui/widget_client.hpp"

namespace velmora::detail {
namespace {

using Table = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// Read once: the file is part of the library, and a table that does not read is no table (every
// text is then empty, which the tests of the file catch).
Table readTable() {
    Table table;
    try {
        const json::value document = parseJSON(widgetOwnTextsResource());
        for (const auto& [locale, texts] : document.as_object()) {
            auto& into = table[std::string(locale)];
            for (const auto& [key, text] : texts.as_object()) {
                into.emplace(std::string(key), std::string(text.as_string()));
            }
        }
    } catch (...) {
        table.clear();
    }
    return table;
}

// "{name}" becomes its value; anything else in braces stays as written. A value is never
// searched again.
std::string filled(std::string_view text, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find('{', i);
        const auto close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(text.substr(i, open - i));
        const auto value = values.find(std::string(text.substr(open + 1, close - open - 1)));
        if (value != values.end()) {
            out += value->second;
        } else {
            out.append(text.substr(open, close - open + 1));
        }
        i = close + 1;
    }
    out.append(text.substr(i));
    return out;
}

const Table& ownTexts() {
    static const Table table = readTable();
    return table;
}

} // namespace

std::string ownText(std::string_view locale, std::string_view key,
                    const std::map<std::string, std::string>& values) {
    const auto& table = ownTexts();
    // "de-AT" reads the German texts.
    auto texts = table.find(locale);
    if (texts == table.end()) {
        texts = table.find(locale.substr(0, locale.find_first_of("-_")));
    }
    if (texts == table.end()) {
        texts = table.find(std::string_view("en"));
    }
    if (texts == table.end()) {
        return {};
    }
    const auto text = texts->second.find(key);
    return text == texts->second.end() ? std::string() : filled(text->second, values);
}

std::string ownTextLocale(const VelmoraWidgetClient& client) {
    // Origin, integration, account scope and locale joined by U+001F: the locale is what follows
    // the last separator.
    const std::string identity = client.widgetDraftIdentity();
    const auto separator = identity.rfind('\x1f');
    return separator == std::string::npos ? std::string("en") : identity.substr(separator + 1);
}

std::string ControllerFacilities::textLocale() const {
    return textLocale_.empty() ? ownTextLocale(*client_) : textLocale_;
}

} // namespace velmora::detail
