#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::gallery {

/// One picture of the gallery: a view built in one fixture state, rendered at `width` points
/// (its height is what the view asks for at that width).
struct Scene {
    std::string name; ///< file name without extension: "<view>-<state>-<palette>-<locale>"
    int width = 380;
    std::function<std::unique_ptr<QWidget>()> build;
};

/// Builds `scene` and shows it at its width and the height it asks for, laid out and with its
/// pending redraws done, as the gallery draws it.
std::unique_ptr<QWidget> showScene(const Scene& scene);

/// Every scene of the gallery, in the order it renders them.
std::vector<Scene> everyScene();

/// Each view file of the gallery adds its scenes here; main renders them all.
void addControlScenes(std::vector<Scene>& scenes);
void addMessageRowScenes(std::vector<Scene>& scenes);
// The widget panel.
void addPanelScenes(std::vector<Scene>& scenes);
// Conversation forms, date fields, commerce results.
void addFormScenes(std::vector<Scene>& scenes);

// The home and help screens.
void addHelpScenes(std::vector<Scene>& scenes);

// Procedure cards, their calendar, confirmation details and quick actions.
void addProcedureScenes(std::vector<Scene>& scenes);

// The focus mark of each control the widget paints itself.
void addFocusScenes(std::vector<Scene>& scenes);

/// `scene` with the keyboard on its control named `control`, given as Tab gives it once the
/// scene's window is active; the marks are drawn in the palette's focus colour over `surface`.
std::unique_ptr<QWidget> withKeyboardOn(std::unique_ptr<QWidget> scene, const std::string& control,
                                        bool dark);

/// `scene` laid out right to left, as in a host whose language is written that way.
std::unique_ptr<QWidget> rightToLeft(std::unique_ptr<QWidget> scene);

/// Stacks `children` vertically with `spacing` on a background colour (the palette's surface).
std::unique_ptr<QWidget> stack(std::vector<QWidget*> children, const QColor& background,
                               int spacing = 12, int margin = 16);

} // namespace velmora::gallery
