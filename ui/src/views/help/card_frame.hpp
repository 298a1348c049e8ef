#pragma once

#include "platform/color.hpp"

#include <QColor>
#include <QWidget>

namespace velmora::detail {

/// A plain box with a square outline; its children sit in a vertical stack.
class CardFrame : public QWidget {
    Q_OBJECT

public:
    CardFrame(VelmoraColor fill, VelmoraColor border, QWidget* parent = nullptr);
    void setColors(VelmoraColor fill, VelmoraColor border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
};

} // namespace velmora::detail
