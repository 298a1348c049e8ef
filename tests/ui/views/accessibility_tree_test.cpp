// What a screen reader hears: every view of the widget in the gallery's fixture states (home and
// help, the panel on each screen with rows, errors and files, forms, procedures, commerce
// results, calendars), walked through the accessibility tree. Each text is heard once: never as
// two of an element's name, description and value, never from an element and again from a group
// around it (a group named after what it holds), never from two elements side by side (a label
// and the field named after it). Each text drawn is heard somewhere. Then the names the widget
// gives, screen by screen.
#include "gallery.hpp"
#include "ui/text_fit_checks.hpp"
#include "ui/ui_test_support.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::string_literals;

std::string describe(QAccessibleInterface* element) {
    QObject* object = element->object();
    if (object && !object->objectName().isEmpty())
        return object->objectName().toStdString();
    if (object)
        return object->metaObject()->className();
    return "element of role " + std::to_string(element->role());
}

/// One shown element of the tree: the texts it makes heard and the element it lies in.
struct Element {
    std::string by;
    /// The widget the element stands for; null for a part a widget paints (a line, a day).
    const QWidget* widget = nullptr;
    std::vector<std::pair<const char*, QString>> texts;
    int parent = -1;
};

/// A text as a screen reader says it: its runs of white space (line breaks included) as one,
/// without the marks that only set its direction, and without the marks over letters (a text
/// cut short inside a grapheme of thousands keeps fewer than its name).
QString spoken(const QString& text) {
    QString said;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Format && c.category() != QChar::Mark_NonSpacing &&
            c.category() != QChar::Mark_Enclosing)
            said += c;
    return said.simplified();
}

/// Whether `outer` says `inner` as a whole: at the start of a word and ending one.
bool says(const QString& outer, const QString& inner) {
    if (inner.isEmpty())
        return false;
    for (qsizetype at = outer.indexOf(inner); at >= 0; at = outer.indexOf(inner, at + 1)) {
        const qsizetype end = at + inner.size();
        const bool starts =
            at == 0 || !outer[at - 1].isLetterOrNumber() || !inner.front().isLetterOrNumber();
        const bool ends = end == outer.size() || !outer[end].isLetterOrNumber() ||
                          !inner.back().isLetterOrNumber();
        if (starts && ends)
            return true;
    }
    return false;
}

/// Every shown element under `element`, each after the one it lies in.
void walk(QAccessibleInterface* element, int parent, std::vector<Element>& elements,
          std::set<QAccessibleInterface*>& seen, int depth) {
    if (!element || depth > 64 || !seen.insert(element).second || element->state().invisible)
        return;
    QObject* object = element->object();
    Element shown{describe(element),
                  object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr,
                  {},
                  parent};
    for (const auto& [kind, role] :
         {std::pair{"name", QAccessible::Name}, std::pair{"description", QAccessible::Description},
          std::pair{"value", QAccessible::Value}}) {
        const QString text = spoken(element->text(role));
        if (!text.isEmpty())
            shown.texts.emplace_back(kind, text);
    }
    const int at = static_cast<int>(elements.size());
    elements.push_back(std::move(shown));
    for (int i = 0; i < element->childCount(); ++i)
        walk(element->child(i), at, elements, seen, depth + 1);
}

std::vector<Element> shownElements(QWidget& root) {
    std::vector<Element> elements;
    std::set<QAccessibleInterface*> seen;
    walk(QAccessible::queryAccessibleInterface(&root), -1, elements, seen, 0);
    return elements;
}

/// Whether `widget` (or a widget inside it) draws `text`.
bool draws(const std::map<const QWidget*, QString>& drawn, const QWidget* widget,
           const QString& text) {
    if (!widget)
        return false;
    for (const auto& [painter, texts] : drawn)
        if ((painter == widget || widget->isAncestorOf(painter)) && says(texts, text))
            return true;
    return false;
}

/// Every text heard twice: as two of an element's texts, by an element and again by one it lies
/// in (whole, or as a part of what the outer one says: a group named after its children), or by
/// an element beside it.
std::vector<std::string> heardTwice(const std::vector<Element>& elements,
                                    const std::map<const QWidget*, QString>& drawn) {
    std::vector<std::string> twice;
    for (const auto& element : elements) {
        const auto& texts = element.texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (says(texts[i].second, texts[j].second) ||
                    says(texts[j].second, texts[i].second))
                    twice.push_back(element.by + ": its " + texts[i].first + " and its " +
                                    texts[j].first + " both say \"" +
                                    texts[j].second.toStdString() + "\"");
    }
    const int count = static_cast<int>(elements.size());
    for (int e = 0; e < count; ++e)
        for (const auto& [kind, text] : elements[e].texts) {
            for (int around = elements[e].parent; around >= 0; around = elements[around].parent)
                for (const auto& [outerKind, outer] : elements[around].texts)
                    if (says(outer, text))
                        twice.push_back(elements[e].by + ": its " + kind + " \"" +
                                        text.toStdString() + "\" is said again by the " +
                                        outerKind + " of " + elements[around].by +
                                        " around it: \"" + outer.left(120).toStdString() + "\"");
        }
    // Beside it: a sibling says the same again, while one of the two does not draw it (a label
    // and a field named after it). Siblings are grouped by what they say: a list of thousands is
    // walked once.
    std::map<std::pair<int, QString>, std::vector<std::pair<int, const char*>>> saying;
    for (int e = 0; e < count; ++e)
        for (const auto& [kind, text] : elements[e].texts)
            saying[{elements[e].parent, text}].emplace_back(e, kind);
    for (const auto& [said, by] : saying)
        for (std::size_t i = 0; i < by.size(); ++i)
            for (std::size_t j = i + 1; j < by.size(); ++j) {
                const auto [a, kindA] = by[i];
                const auto [b, kindB] = by[j];
                if (a == b)
                    continue; // two texts of one element: found above
                // Two of the same shown: two rows, two buttons alike.
                const QWidget* first = elements[a].widget;
                const QWidget* second = elements[b].widget;
                if (first && second &&
                    (first->metaObject() == second->metaObject() ||
                     (draws(drawn, first, said.second) && draws(drawn, second, said.second))))
                    continue;
                twice.push_back(elements[a].by + ": its " + kindA + " \"" +
                                said.second.toStdString() + "\" is said again by the " + kindB +
                                " of " + elements[b].by + " beside it");
            }
    return twice;
}

/// A line a shown widget draws: the runs it paints, and the lines of a wrapped text view (which
/// paints glyphs, not text).
struct DrawnLine {
    const QWidget* widget;
    QString text;
};

std::vector<DrawnLine> drawnLines(QWidget& root) {
    std::vector<DrawnLine> lines;
    for (const auto& run : testing::paintedRuns(root))
        if (run.widget && run.widget->isVisible())
            lines.push_back({run.widget.data(), spoken(run.text)});
    for (auto* view : root.findChildren<detail::BoundedTextView*>())
        if (view->isVisible() && view->width() > 0)
            for (const QString& line : view->lines(view->width()))
                lines.push_back({view, spoken(line)});
    return lines;
}

/// What each shown widget draws, its lines joined as they are read.
std::map<const QWidget*, QString> drawnTexts(const std::vector<DrawnLine>& lines) {
    std::map<const QWidget*, QString> drawn;
    for (const auto& [widget, line] : lines)
        drawn[widget] = drawn[widget].isEmpty() ? line : drawn[widget] + ' ' + line;
    return drawn;
}

/// A text drawn and, by design, not read out: the contact card is read by its title alone.
bool silentByDesign(const QWidget& widget) {
    for (const QWidget* at = &widget; at; at = at->parentWidget())
        if (at->objectName() == "velmora.widget.home.contact")
            return at != &widget;
    return false;
}

/// Every drawn line that no element says: a text a screen reader never reaches. A widget that
/// is an element of its own with a name is heard as that name, whatever it draws (a weekday's
/// short name, a day's number).
std::vector<std::string> heardNowhere(const std::vector<Element>& elements,
                                      const std::vector<DrawnLine>& lines) {
    std::vector<std::string> nowhere;
    std::set<const QWidget*> named;
    // What each widget's own element and the parts it paints (lines, days) say.
    std::map<const QWidget*, QStringList> own;
    for (const auto& element : elements) {
        if (element.widget && !element.texts.empty() && element.texts.front().first == "name"s)
            named.insert(element.widget);
        const Element* at = &element;
        while (!at->widget && at->parent >= 0)
            at = &elements[static_cast<std::size_t>(at->parent)];
        for (const auto& [kind, text] : element.texts)
            own[at->widget].push_back(text);
    }
    // A line may end inside a long word broken where it does not fit; a short one is a word,
    // unless its own widget says it (digits painted one by one in their columns).
    const auto heard = [&](const QWidget* widget, const QString& line) {
        for (const QString& text : own[widget])
            if (text.contains(line))
                return true;
        for (const auto& element : elements)
            for (const auto& [kind, text] : element.texts)
                if (says(text, line) || (line.size() >= 8 && text.contains(line)))
                    return true;
        return false;
    };
    for (auto [widget, line] : lines) {
        // A line cut short is heard whole: what it shows up to the ellipsis.
        if (line.endsWith(QChar(0x2026)))
            line = spoken(line.chopped(1));
        if (std::none_of(line.begin(), line.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue; // a mark or a symbol, not a text
        if (!named.contains(widget) && !heard(widget, line) && !silentByDesign(*widget))
            nowhere.push_back(testing::describeWidget(widget) + " draws \"" + line.toStdString() +
                              "\", which no element says");
    }
    return nowhere;
}

std::vector<gallery::Scene> everyScene() {
    std::vector<gallery::Scene> scenes;
    gallery::addControlScenes(scenes);
    gallery::addMessageRowScenes(scenes);
    gallery::addPanelScenes(scenes);
    gallery::addFormScenes(scenes);
    gallery::addHelpScenes(scenes);
    gallery::addProcedureScenes(scenes);
    return scenes;
}

/// What an element of that name is heard as in the English scenes (their copy texts), in those
/// whose name starts with `scenes` where it is given, else in the rest.
struct Named {
    const char* element;
    QAccessible::Text text;
    const char* heard;
    const char* scenes = nullptr;
};

const Named englishNames[] = {
    // The screen is named after the panel; the panel adds no name over it.
    {"velmora.widget.screen", QAccessible::Name, "Support"},
    {"velmora.widget.panel", QAccessible::Name, ""},
    // The input by its placeholder, the draft as its value only.
    {"velmora.widget.message", QAccessible::Name, "Write a message…"},
    {"velmora.widget.message", QAccessible::Description, ""},
    // A picker keeps the field's name and its mark through a choice.
    {"velmora.widget.form.field.slot", QAccessible::Name, "Delivery slot *"},
    // The search field by its title, never again as a description.
    {"velmora.widget.help.search", QAccessible::Name, "Search for help"},
    {"velmora.widget.help.search", QAccessible::Description, ""},
    // A workflow's header is one element: its title, and the description under it.
    {"velmora.widget.help.workflow.track-order.header", QAccessible::Name, "Track an order"},
    {"velmora.widget.help.workflow.track-order.header", QAccessible::Description,
     "Find out where your parcel is."},
    // A commerce result's lines are its elements; the group around them has no name.
    {"velmora.widget.commerce", QAccessible::Name, ""},
    // The error row holds its sentence and its button; the sentence is read by its label.
    {"velmora.widget.error", QAccessible::Name, ""},
    {"velmora.widget.error.label", QAccessible::Name,
     "Something went wrong. Your message is kept."},
    // A message the service holds whose files wait is not said to be kept.
    {"velmora.widget.error.label", QAccessible::Name,
     "Your message was sent, but its files have not gone yet. Try again to send them.",
     "panel-files-kept"},
};

bool namesHold(const Named& named, const std::string& scene) {
    const auto about = [&](const Named& other) {
        return other.scenes && scene.starts_with(other.scenes);
    };
    if (named.scenes)
        return about(named);
    return std::ranges::none_of(englishNames, [&](const Named& other) {
        return std::string_view(other.element) == named.element && other.text == named.text &&
               about(other);
    });
}

TEST(AccessibilityTreeTest, EveryViewMakesEachTextHeardOnceUnderTheNameItIsGiven) {
    int walked = 0;
    std::set<std::string> met;
    for (const auto& scene : everyScene()) {
        SCOPED_TRACE(scene.name);
        auto widget = gallery::showScene(scene);
        const auto elements = shownElements(*widget);
        const auto lines = drawnLines(*widget);
        for (const auto& finding : heardTwice(elements, drawnTexts(lines)))
            ADD_FAILURE() << finding;
        for (const auto& finding : heardNowhere(elements, lines))
            ADD_FAILURE() << finding;
        ++walked;
        // The long-text scenes name their fields with texts of their own.
        if (scene.name.find("-en") == std::string::npos ||
            scene.name.starts_with("form-long-texts"))
            continue;
        for (const auto& named : englishNames) {
            if (!namesHold(named, scene.name))
                continue;
            for (QWidget* element : widget->findChildren<QWidget*>(named.element)) {
                if (!element->isVisible())
                    continue;
                met.insert(named.element);
                QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(element);
                ASSERT_TRUE(heard);
                EXPECT_EQ(heard->text(named.text).toStdString(), named.heard)
                    << named.element << " text " << named.text;
            }
        }
    }
    EXPECT_GT(walked, 50);
    for (const auto& named : englishNames)
        EXPECT_TRUE(met.contains(named.element)) << named.element << " is in no English scene";
}

} // namespace
} // namespace velmora
