#pragma once

#include "views/transcript/availability_model.hpp"
#include "views/transcript/error_row_model.hpp"

#include <QMargins>
#include <QWidget>

#include <functional>

namespace velmora::detail {

class TextBlockView;
class VelmoraStyledButton;

/// A row that places its children by hand from its leading edge: again at each resize and at
/// each change of layout direction.
class HandPlacedRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    virtual void placeChildren() = 0;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

/// The error row: a warning and, for a retryable failure, the retry button.
class ErrorRowView final : public HandPlacedRow {
    Q_OBJECT

public:
    explicit ErrorRowView(const ErrorRowModel& model, QWidget* parent = nullptr);
    VelmoraStyledButton* retryButton() const noexcept { return retry_; }
    std::function<void()> onRetry;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void placeChildren() override;

private:
    /// How far the button's bounds reach out of its shape into the padding and spacing.
    QMargins retryReach() const;
    /// The height of the button's shape for a shape `shapeWidth` wide.
    int retryHeight(int shapeWidth) const;

    ErrorRowModel model_;
    TextBlockView* label_;
    VelmoraStyledButton* retry_ = nullptr;
};

/// Who answers now and how soon: a coloured dot, the status and the reply time.
class AvailabilityCardView final : public HandPlacedRow {
    Q_OBJECT

public:
    explicit AvailabilityCardView(const AvailabilityCardModel& model, QWidget* parent = nullptr);
    const AvailabilityCardModel& model() const noexcept { return model_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void placeChildren() override;

private:
    AvailabilityCardModel model_;
    TextBlockView* status_;
    TextBlockView* reply_;
};

/// A muted line with a person badge: who is answering in the conversation.
class SupportBannerView final : public HandPlacedRow {
    Q_OBJECT

public:
    SupportBannerView(const std::string& text, const VelmoraFontSpec& font, VelmoraColor color,
                      QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void placeChildren() override;

private:
    TextBlockView* label_;
    QColor color_;
};

} // namespace velmora::detail
