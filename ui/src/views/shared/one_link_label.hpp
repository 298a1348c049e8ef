#pragma once

#include <QLabel>

namespace velmora::detail {

/// A text that is one link, reached by the keyboard as one stop: Tab and Backtab on it move to
/// the controls beside it. (A label walking its links with the keyboard keeps Backtab on its
/// only link for good.)
class OneLinkLabel final : public QLabel {
public:
    explicit OneLinkLabel(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

} // namespace velmora::detail
