// The composer's chips of pending files: what a screen reader meets in them and what they sit on.
#include "views/panel/composer.hpp"

#include "fixtures.hpp"
#include "platform/qt_conversions.hpp"
#include "ui/ui_test_support.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

ComposerModel chipsModel(const VelmoraWidgetExperience& experience, bool dark,
                         const std::vector<std::string>& files) {
    ComposerInputs inputs;
    for (const auto& file : files)
        inputs.pendingAttachments.emplace_back(
            VelmoraAttachmentDraftOptions{.id = "id-" + file, .fileName = file, .kind = "text"});
    return composerModel(inputs, PanelContext{experience, dark});
}

void collectElements(QAccessibleInterface* element, std::vector<QAccessibleInterface*>& all) {
    all.push_back(element);
    for (int i = 0; i < element->childCount(); ++i)
        if (QAccessibleInterface* child = element->child(i))
            collectElements(child, all);
}

TEST(ComposerViewTest, AChipIsItsNameAndItsRemoveButtonToAScreenReader) {
    const auto experience = fixtures::experience("en");
    ComposerView composer;
    composer.apply(chipsModel(experience, false, {"notes.txt", "receipt.png"}), "", QFont());
    composer.resize(380, composer.sizeHint().height());
    composer.show();
    testing::drainEvents();
    const auto chips =
        composer.findChildren<QWidget*>("velmora.widget.pending-attachment.notes.txt");
    ASSERT_EQ(chips.size(), 1u);
    QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(chips[0]);
    ASSERT_TRUE(chip);
    std::vector<QAccessibleInterface*> elements;
    collectElements(chip, elements);
    // The chip, its file name and its remove button: the paperclip is painted, no element.
    ASSERT_EQ(elements.size(), 3u);
    for (QAccessibleInterface* element : elements) {
        SCOPED_TRACE(element->object()->metaObject()->className());
        EXPECT_FALSE(element->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(element->state().disabled);
    }
    EXPECT_EQ(chips[0]->findChildren<QAbstractButton*>().size(), 1u);
}

TEST(ComposerViewTest, ChipsSitOnTheBandWithTheirPadding) {
    const auto experience = fixtures::experience("en");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ComposerView composer;
        const ComposerModel model = chipsModel(experience, dark, {"notes.txt"});
        composer.apply(model, "", QFont());
        composer.resize(380, composer.sizeHint().height());
        composer.show();
        testing::drainEvents();
        auto* chip = composer.findChild<QWidget*>("velmora.widget.pending-attachment.notes.txt");
        ASSERT_TRUE(chip);
        auto* remove = chip->findChild<QAbstractButton*>();
        ASSERT_TRUE(remove);
        // 8 points across and 5 down around the 44-point remove button.
        EXPECT_EQ(chip->height(), 44 + 2 * 5);
        EXPECT_EQ(remove->geometry().top(), 5);
        EXPECT_EQ(chip->width() - remove->geometry().right() - 1, 8);
        // Beside the only chip the strip shows the band itself, not a surface of its own.
        const QImage image = composer.grab().toImage();
        const QPoint beside =
            chip->mapTo(&composer, QPoint(chip->width() + 40, chip->height() / 2));
        ASSERT_LT(beside.x(), image.width());
        EXPECT_EQ(image.pixelColor(beside).name().toStdString(),
                  toQColor(model.background).name().toStdString());
        const PanelContext context{experience, dark};
        EXPECT_NE(model.background, context.color(&VelmoraWidgetPalette::surface));
    }
}

} // namespace
} // namespace velmora
