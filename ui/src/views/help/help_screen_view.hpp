#pragma once

#include "views/help/help_action.hpp"
#include "views/keyboard/kept_focus.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace velmora::detail {

class ContentErrorView;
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
    /// On a page that keeps `room` inside its edges (its focus mark's room around its viewport):
    /// the screen's padding counts from the page's edge, so that room comes out of it.
    void setRoomAroundPage(int room);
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
    ContentErrorView* error_ = nullptr;
    VelmoraProgressLabel* loading_ = nullptr;
    TextBlockView* empty_ = nullptr;
    std::vector<HelpResultCard*> cards_;
    std::optional<HelpScreenModel> model_;
    bool reduceMotion_ = false;
    double textScale_ = 1;
    int roomAroundPage_ = 0;
    KeptFocus focus_{*this};
};

} // namespace velmora::detail
