#pragma once

#include "platform/text/text_block.hpp"

#include <QCheckBox>

namespace velmora::detail {

/// The editor of a "boolean" field: a check box whose label is the field's name as written,
/// wrapped at the width the form gives it (line breaks kept), its lines starting from the
/// leading edge. The box is drawn in the text colour, so it shows on a dark surface as on a
/// light one. The whole control takes clicks. It keeps the focus mark's room clear along every
/// edge: its box and label stand inside it.
class FormSwitch final : public QCheckBox {
    Q_OBJECT

public:
    explicit FormSwitch(const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// The label as laid out at the switch's width (for tests and measurements).
    const TextBlock& label() const;

protected:
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    mutable TextBlock label_;
};

} // namespace velmora::detail
