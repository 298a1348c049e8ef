// What the scenes share: a stack of views on the palette's surface, and a scene laid out right
// to left.
#include "gallery.hpp"
#include "platform/qt_child.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::gallery {

std::unique_ptr<QWidget> stack(std::vector<QWidget*> children, const QColor& background,
                               int spacing, int margin) {
    auto container = std::make_unique<QWidget>();
    container->setAutoFillBackground(true);
    QPalette palette = container->palette();
    palette.setColor(QPalette::Window, background);
    container->setPalette(palette);
    auto* layout = detail::makeQtChild<QVBoxLayout>(container.get());
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    for (auto* child : children)
        layout->addWidget(child);
    return container;
}

std::unique_ptr<QWidget> showScene(const Scene& scene) {
    auto widget = scene.build();
    widget->setFixedWidth(scene.width);
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(scene.width)
                                                   : widget->sizeHint().height();
    widget->resize(scene.width, std::max(1, height));
    widget->show();
    QCoreApplication::processEvents();
    // Pending redraws (a download that started) may change the height once more.
    if (widget->hasHeightForWidth())
        widget->resize(scene.width, widget->heightForWidth(scene.width));
    QCoreApplication::processEvents();
    return widget;
}

std::unique_ptr<QWidget> rightToLeft(std::unique_ptr<QWidget> scene) {
    scene->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    return scene;
}

std::vector<Scene> everyScene() {
    std::vector<Scene> scenes;
    addControlScenes(scenes);
    addMessageRowScenes(scenes);
    addPanelScenes(scenes);     // the widget panel
    addFormScenes(scenes);      // conversation forms, date fields, commerce results
    addHelpScenes(scenes);      // the home and help screens
    addProcedureScenes(scenes); // procedure cards, their calendar, details and quick actions
    addFocusScenes(scenes);     // the focus mark of each control
    return scenes;
}

} // namespace velmora::gallery
