#include "velmora/ui/widget_font.hpp"

#include "detail/text/text.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QString>

#include <array>
#include <cmath>
#include <mutex>

// The fonts are compiled in as a Qt resource; naming its initialiser keeps that object in a static
// link too, where an object nobody references is dropped.
static void initialiseFontResource() {
    Q_INIT_RESOURCE(velmora_fonts);
}

namespace velmora {

namespace {

constexpr std::array<std::string_view, 2> fontFiles = {"velmora-noto-sans-normal.ttf",
                                                       "velmora-noto-sans-italic.ttf"};
constexpr std::string_view resourceFolder = ":/velmora/fonts/";

struct Registration {
    std::mutex mutex;
    bool done = false; // the files were tried with an application present
    std::optional<std::string> failure;
};

Registration& registration() {
    static Registration state;
    return state;
}

bool guiApplicationExists() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Registers the files; returns the failure text, or nothing when every file is in place.
std::optional<std::string> registerFiles() {
    initialiseFontResource();
    QString embeddedFamily;
    for (const auto name : fontFiles) {
        const auto fileName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        const QResource resource(QString::fromUtf8(resourceFolder.data(),
                                                   static_cast<qsizetype>(resourceFolder.size())) +
                                 fileName);
        if (!resource.isValid() || resource.size() <= 0)
            return "Required bundled font resource " + std::string(name) + " is missing.";
        // The font database reads the bytes where the resource keeps them, in the library's
        // image, instead of a copy on the heap (the resource is stored uncompressed for this).
        const QByteArray bytes =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                          static_cast<qsizetype>(resource.size()))
                : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        const QStringList families =
            id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        if (families.isEmpty())
            return "Required bundled font resource " + std::string(name) +
                   " could not be registered: the font database refused it.";
        embeddedFamily = families.front();
    }
    // The files name their own family; asking for the widget's family name must reach them.
    const auto widgetFamily = QString::fromUtf8(VelmoraWidgetFont::familyName.data(),
                                                VelmoraWidgetFont::familyName.size());
    if (embeddedFamily.compare(widgetFamily, Qt::CaseInsensitive) != 0 &&
        !QFont::substitutes(widgetFamily).contains(embeddedFamily))
        QFont::insertSubstitution(widgetFamily, embeddedFamily);
    return std::nullopt;
}

std::string_view trimQuotes(std::string_view s) {
    while (!s.empty() && (s.front() == '"' || s.front() == '\''))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == '"' || s.back() == '\''))
        s.remove_suffix(1);
    return s;
}

} // namespace

void VelmoraWidgetFont::registerFonts() noexcept {
    auto& state = registration();
    const std::lock_guard lock(state.mutex);
    if (state.done)
        return;
    // A call made before the application exists is reported but not kept: the next call, once
    // the application is there, registers the files.
    if (!guiApplicationExists()) {
        state.failure = "Fonts can be registered only once a QGuiApplication exists.";
        return;
    }
    state.done = true;
    try {
        state.failure = registerFiles();
    } catch (...) {
        // Reported as a failed registration; this call must not throw.
        state.failure = "Required bundled fonts could not be registered.";
    }
}

std::optional<std::string> VelmoraWidgetFont::registrationFailure() {
    auto& state = registration();
    const std::lock_guard lock(state.mutex);
    return state.failure;
}

QFont VelmoraWidgetFont::custom(double size, VelmoraTextStyle, std::optional<QFont::Weight> weight,
                                double textScale) {
    registerFonts();
    QFont font;
    font.setFamilies(
        {QString::fromUtf8(familyName.data(), static_cast<qsizetype>(familyName.size()))});
    const double scale = std::isfinite(textScale) && textScale > 0 ? textScale : 1;
    // Design points are device-independent pixels, three quarters of a typographic point.
    font.setPointSizeF(size * scale * 72.0 / 96.0);
    if (weight)
        font.setWeight(*weight);
    return font;
}

bool VelmoraWidgetFont::usesBundledFamily(std::string_view fontFamilyList) {
    std::string_view first;
    for (std::size_t start = 0; start <= fontFamilyList.size();) {
        const auto comma = fontFamilyList.find(',', start);
        const auto end = comma == std::string_view::npos ? fontFamilyList.size() : comma;
        if (end > start) {
            first = fontFamilyList.substr(start, end - start);
            break;
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (first.empty())
        return false;
    const std::string trimmed = detail::text::trimmed(first);
    const std::string_view name = trimQuotes(trimmed);
    return detail::text::lowercased(name) == detail::text::lowercased(familyName);
}

} // namespace velmora
