#pragma once

#include "views/help/help_action.hpp"
#include "views/help/help_tap_area.hpp"

namespace velmora::detail {

class BoundedTextView;

/// The home screen's offer to start a conversation: a title, a detail and a forward arrow, the
/// whole card one button named by its title. Each redraw shows the new model on the same card.
class ContactCardView final : public HelpTapArea {
    Q_OBJECT

public:
    explicit ContactCardView(HelpActionHandler perform, QWidget* parent = nullptr);
    void apply(const ContactCardModel& model);

private:
    HelpActionHandler perform_;
    BoundedTextView* title_ = nullptr;
    BoundedTextView* detail_ = nullptr;
    HelpAction action_;
};

} // namespace velmora::detail
