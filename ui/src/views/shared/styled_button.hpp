#pragma once

#include "platform/text/text_block.hpp"
#include "views/shared/button_style_model.hpp"

#include <QAbstractButton>
#include <QPointer>

#include <optional>
#include <vector>

namespace velmora::detail {

/// A push button drawn in one of the widget's button styles: as wide as offered, at least 44
/// high, the label wrapped and centred, each of its lines too, 10 points from the sides and, on
/// several lines, from the top and bottom.
class VelmoraStyledButton final : public QAbstractButton {
public:
    VelmoraStyledButton(const QString& label, const ButtonStyle& style, QWidget* parent = nullptr);
    void setButtonStyle(const ButtonStyle& style);
    ButtonLook currentLook() const { return buttonLook(style_, isDown()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    /// The type the label shows in when the button is `width` wide: its own, shrunk where a
    /// word would not fit, or the size of the buttons it stands with where that is smaller.
    QFont labelFont(int width) const;
    /// The label's own type at `width`, whatever the buttons it stands with take.
    QFont ownLabelFont(int width) const;
    /// The pixel size the buttons it stands with share; none for a button alone.
    void setGroupPixelSize(std::optional<double> pixels);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonStyle style_;
    /// Lays the label out in its font, or smaller where a word would not fit `available`.
    void fitLabel(double available) const;
    double labelRoom(double width) const;

    mutable TextBlock label_;
    QFont font_;
    std::optional<double> groupPixels_;
    QFont labelFontIn(double available) const;
};

/// Buttons that stand together (those of one decision) show their labels in one type: the
/// smallest any of them needs at the width it has, never below the smallest a visitor reads.
/// Refits whenever one of them is resized, and on `fit`.
class ButtonTypeGroup final : public QObject {
public:
    explicit ButtonTypeGroup(QObject* parent) : QObject(parent) {}
    /// The buttons of the group (null entries are skipped); fits them.
    void setButtons(const std::vector<VelmoraStyledButton*>& buttons);
    /// Fits the buttons again (after a label or style changed).
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPointer<VelmoraStyledButton>> buttons_;
};

} // namespace velmora::detail
