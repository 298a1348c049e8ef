// What a screen reader hears: every view of the widget in the gallery's fixture states (home and
// help, the panel on each screen with rows, errors and files, forms, procedures, commerce
// results, calendars), walked through the accessibility tree. Each text is heard once: never as
// two of an element's name, description and value, never from an element and again from one
// inside it. Then the names the widget gives, screen by screen.
#include "gallery.hpp"
#include "ui/ui_test_support.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::string describe(QAccessibleInterface* element) {
    QObject* object = element->object();
    if (object && !object->objectName().isEmpty())
        return object->objectName().toStdString();
    if (object)
        return object->metaObject()->className();
    return "element of role " + std::to_string(element->role());
}

/// A text an element makes heard, and the element.
struct Heard {
    QString text;
    std::string by;
};

/// Walks the shown elements under `element`, noting every text heard twice.
void walk(QAccessibleInterface* element, std::vector<Heard>& above, std::vector<std::string>& twice,
          std::set<QAccessibleInterface*>& seen, int depth) {
    if (!element || depth > 64 || !seen.insert(element).second || element->state().invisible)
        return;
    const std::string by = describe(element);
    std::vector<std::pair<const char*, QString>> texts;
    for (const auto& [kind, role] :
         {std::pair{"name", QAccessible::Name}, std::pair{"description", QAccessible::Description},
          std::pair{"value", QAccessible::Value}}) {
        const QString text = element->text(role).trimmed();
        if (!text.isEmpty())
            texts.emplace_back(kind, text);
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].second == texts[j].second)
                twice.push_back(by + ": its " + texts[i].first + " and its " + texts[j].first +
                                " both say \"" + texts[i].second.toStdString() + "\"");
    for (const auto& [kind, text] : texts)
        for (const auto& outer : above)
            if (outer.text == text)
                twice.push_back(by + ": its " + kind + " says \"" + text.toStdString() + "\", as " +
                                outer.by + " around it does");
    const std::size_t mark = above.size();
    for (const auto& [kind, text] : texts)
        above.push_back({text, by});
    for (int i = 0; i < element->childCount(); ++i)
        walk(element->child(i), above, twice, seen, depth + 1);
    above.resize(mark);
}

std::vector<std::string> heardTwice(QWidget& root) {
    std::vector<Heard> above;
    std::vector<std::string> twice;
    std::set<QAccessibleInterface*> seen;
    walk(QAccessible::queryAccessibleInterface(&root), above, twice, seen, 0);
    return twice;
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

/// What an element of that name is heard as in the English scenes (their copy texts).
struct Named {
    const char* element;
    QAccessible::Text text;
    const char* heard;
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
    // The error row holds its sentence and its button; the sentence is read by its label.
    {"velmora.widget.error", QAccessible::Name, ""},
    {"velmora.widget.error.label", QAccessible::Name,
     "Something went wrong. Your message is kept."},
};

TEST(AccessibilityTreeTest, EveryViewMakesEachTextHeardOnceUnderTheNameItIsGiven) {
    int walked = 0;
    std::set<std::string> met;
    for (const auto& scene : everyScene()) {
        SCOPED_TRACE(scene.name);
        auto widget = gallery::showScene(scene);
        for (const auto& finding : heardTwice(*widget))
            ADD_FAILURE() << finding;
        ++walked;
        // The long-text scenes name their fields with texts of their own.
        if (scene.name.find("-en") == std::string::npos ||
            scene.name.starts_with("form-long-texts"))
            continue;
        for (const auto& named : englishNames) {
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
