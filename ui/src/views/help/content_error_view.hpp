#pragma once

#include "views/help/help_action.hpp"

#include <QWidget>

namespace velmora::detail {

class GlyphView;
class KeptFocus;
class TextBlockView;
class VelmoraStyledButton;

/// Help content (or the configuration) that could not be loaded: a warning line and, where one
/// may help, a retry. Each redraw shows the new model on the same warning and button, so the
/// retry keeps the keyboard through a restyle and a retry that fails again.
class ContentErrorView final : public QWidget {
    Q_OBJECT

public:
    /// `focus` is the screen's, which keeps the keyboard on the retry button.
    ContentErrorView(HelpActionHandler perform, KeptFocus& focus, QWidget* parent = nullptr);
    void apply(const ContentErrorModel& model);
    /// The retry button, when the error offers one.
    VelmoraStyledButton* retry() const noexcept { return retry_; }

private:
    HelpActionHandler perform_;
    KeptFocus& focus_;
    GlyphView* glyph_ = nullptr;
    TextBlockView* warning_ = nullptr;
    VelmoraStyledButton* retry_ = nullptr;
    HelpAction action_;
};

} // namespace velmora::detail
