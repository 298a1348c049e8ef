#pragma once

#include "views/help/help_content_model.hpp"
#include "views/shared/kept_focus.hpp"
#include "views/shared/widget_icon.hpp"
#include "views/transcript/availability_model.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace velmora {
class VelmoraWidgetController;
}

namespace velmora::detail {

/// Carries out a tap of the home or help screen: one call (two for opening a FAQ from home) on
/// the controller.
void performHelpAction(VelmoraWidgetController& controller, const HelpAction& action);

/// Runs a help action; the panel hands in one that reaches its controller.
using HelpActionHandler = std::function<void(const HelpAction&)>;

/// A tappable area holding a row of its own widgets: the contact card, the headers of the help
/// cards and the home card's rows. Its children take no clicks, so the whole rectangle is the
/// hit area.
class HelpTapArea final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        std::optional<VelmoraColor> fill;
        std::optional<VelmoraColor> border;
        /// A hairline along the top edge.
        std::optional<VelmoraColor> topRule;
        double minimumHeight = 44;
    };
    HelpTapArea(const Look& look, QWidget* parent = nullptr);
    /// Adds a child; call `finish()` once the last is in.
    void add(QWidget* child, int stretch = 0);
    /// Margins by edge: `leading` and `trailing` follow the layout direction.
    void setMargins(int leading, int top, int trailing, int bottom, int spacing);
    /// Adds `icon` centred on a square of `side` filled with `badge`: painted by the area, so the
    /// decoration is no element of its own for assistive technology.
    void addIcon(const VelmoraWidgetIconView& icon, const QColor& badge, int side);
    void finish();
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMargins();

    struct Icon {
        VelmoraWidgetIconView view;
        QColor badge;
        /// The room the row keeps for it (owned by the row).
        DecorationRoom* room = nullptr;
    };
    Look look_;
    QMargins margins_; // left is leading, right is trailing
    std::optional<Icon> icon_;
};

/// The home column, rebuilt whenever what it shows changes.
class HomeScreenView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreenView(QWidget* parent = nullptr);
    void apply(const HomeScreenModel& model,
               const std::optional<AvailabilityCardModel>& availability, bool reduceMotion,
               double textScale);
    HelpActionHandler onAction;

private:
    QWidget* body_ = nullptr;
    std::optional<HomeScreenModel> model_;
    std::optional<AvailabilityCardModel> availability_;
    bool reduceMotion_ = false;
    double textScale_ = 1;
};

class HelpResultCard;
class TextBlockView;
class VelmoraProgressLabel;

/// The help screen: the search field over the results. A change of the results (a search, a
/// question opened or closed, a workflow's step, a host action running) updates the cards it
/// has, keyed by their entries, so the keyboard stays on the control the visitor pressed; a
/// control that goes hands it to the first control of its card. Tab walks the search field,
/// then the cards as they are drawn.
class HelpScreenView final : public QWidget {
    Q_OBJECT

public:
    explicit HelpScreenView(QWidget* parent = nullptr);
    ~HelpScreenView() override;
    void apply(const HelpScreenModel& model, const std::string& query, bool reduceMotion,
               double textScale);
    QLineEdit* searchField() const noexcept { return field_; }
    HelpActionHandler onAction;
    std::function<void(const std::string&)> onQueryChanged;

private:
    void updateResults(const HelpScreenModel& model, bool reduceMotion, double textScale);
    void updateCards(const HelpScreenModel& model, double textScale);
    /// Puts the shown parts back into the results' column, top to bottom.
    void placeResults(int padding, int spacing);

    QWidget* searchRow_ = nullptr;
    /// Made with the row, recoloured with every palette.
    QWidget* searchIcon_ = nullptr;
    QLineEdit* field_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* error_ = nullptr;
    VelmoraProgressLabel* loading_ = nullptr;
    TextBlockView* empty_ = nullptr;
    std::vector<HelpResultCard*> cards_;
    std::optional<HelpScreenModel> model_;
    bool reduceMotion_ = false;
    double textScale_ = 1;
    KeptFocus focus_{*this};
};

} // namespace velmora::detail
