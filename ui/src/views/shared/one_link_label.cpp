#include "views/shared/one_link_label.hpp"

namespace velmora::detail {

OneLinkLabel::OneLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

bool OneLinkLabel::focusNextPrevChild(bool next) {
    // Past the label's own walk over its links: there is no other link to walk to.
    return QWidget::focusNextPrevChild(next);
}

} // namespace velmora::detail
