#pragma once

#include "views/help/help_action.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/transcript/availability_model.hpp"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmora::detail {

class AvailabilityCardView;
class ContactCardView;
class ContentErrorView;
class HelpUnavailableNote;
class HomeHelpCardView;
class VelmoraProgressLabel;

/// The home column. Each redraw shows the new model on the parts it has, in place: a restyle,
/// a reload and a retry leave the keyboard on the control the visitor left it on, and a control
/// that goes (a retry that worked) hands it to the column's first control.
class HomeScreenView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreenView(QWidget* parent = nullptr);
    ~HomeScreenView() override;
    void apply(const HomeScreenModel& model,
               const std::optional<AvailabilityCardModel>& availability, bool reduceMotion,
               double textScale);
    /// On a page that keeps `room` inside its edges (its focus mark's room around its viewport):
    /// the column's padding counts from the page's edge, so that room comes out of it.
    void setRoomAroundPage(int room);
    HelpActionHandler onAction;

private:
    void syncError(ContentErrorView*& view, const std::optional<ContentErrorModel>& model);
    /// Puts the shown parts back into the column, top to bottom.
    void place(int loadingPadding);

    QVBoxLayout* column_ = nullptr;
    VelmoraProgressLabel* loading_ = nullptr;
    ContactCardView* contact_ = nullptr;
    AvailabilityCardView* availability_ = nullptr;
    HomeHelpCardView* help_ = nullptr;
    HelpUnavailableNote* note_ = nullptr;
    ContentErrorView* contentError_ = nullptr;
    ContentErrorView* configurationError_ = nullptr;
    std::optional<HomeScreenModel> model_;
    std::optional<AvailabilityCardModel> availabilityModel_;
    bool reduceMotion_ = false;
    double textScale_ = 1;
    KeptFocus focus_{*this};
};

} // namespace velmora::detail
