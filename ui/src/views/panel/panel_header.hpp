#pragma once

#include "views/keyboard/kept_focus.hpp"
#include "views/panel/panel_header_model.hpp"
#include "views/shared/progress_label_model.hpp"

#include <QWidget>

#include <functional>

class QBoxLayout;
class QVBoxLayout;

namespace velmora::detail {

class BoundedTextView;
class PanelIconButton;

/// The smallest type, in design points, the compact header's title takes before its brand mark
/// gives way: the smallest any text of the panel is drawn in.
constexpr double kSmallestHeaderTitleSize = 11;

/// The panel's top band: brand mark, title and subtitle (or the home greeting and question),
/// voice and close controls, the voice status line and a hairline. Rebuilt whenever its model
/// changes; its controls only report taps.
class PanelHeaderView final : public QWidget {
    Q_OBJECT

public:
    explicit PanelHeaderView(QWidget* parent = nullptr);
    /// Shows `model`; nothing happens when it equals the shown one.
    void apply(const PanelHeaderModel& model, double textScale, bool reduceMotion);
    const PanelHeaderModel& model() const noexcept { return model_; }
    /// The subtitle, or the home form's question; none while there is no subtitle line. It
    /// carries no identifier of its own (for tests).
    QWidget* subtitle() const noexcept { return subtitle_; }

    std::function<void(HeaderButtonModel::Action)> onVoiceAction;
    std::function<void()> onClose;
    std::function<void()> onTitleTapped;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    /// Fits the compact band's title and subtitle beside its mark: the texts give way first
    /// (their lines break between words, then their type shrinks, down to
    /// `kSmallestHeaderTitleSize`); the mark goes only where a longest word would not fit beside
    /// it even then.
    void fitCompactTitle();
    void rebuild(double textScale, bool reduceMotion);
    // The steps of `rebuild`: the title and subtitle, the band in its home or compact form
    // around them, the voice line and the hairline under the band.
    void buildTextArea(QWidget* band);
    PanelIconButton* makeCloseButton(QWidget* band);
    void layOutHomeBand(QWidget* band);
    void layOutCompactBand(QWidget* band);
    void addVoiceStatus(QVBoxLayout& outer, double textScale, bool reduceMotion);
    void addDivider(QVBoxLayout& outer);
    /// Puts the home form's close button at its band's top trailing corner.
    void placeCloseOverlay();

    PanelHeaderModel model_;
    bool built_ = false;
    bool reduceMotion_ = false;
    QWidget* content_ = nullptr;
    QWidget* textArea_ = nullptr;
    QWidget* subtitle_ = nullptr;
    /// The home form's band and its close button, laid over it.
    QWidget* homeBand_ = nullptr;
    QWidget* closeOverlay_ = nullptr;
    /// The compact band's brand mark and its row.
    QWidget* compactBrand_ = nullptr;
    QBoxLayout* compactRow_ = nullptr;
    BoundedTextView* title_ = nullptr;
    /// The type the title and the subtitle are drawn in, and the band's width they were fitted
    /// to (-1: not yet).
    VelmoraFontSpec titleFont_;
    VelmoraFontSpec subtitleFont_;
    int titleFittedWidth_ = -1;
    /// The keyboard on a button the rebuild makes anew goes to the button of the same name.
    KeptFocus focus_{*this};
};

/// The brand mark: a round badge with a speech bubble and three dots.
class BrandMarkView final : public QWidget {
public:
    BrandMarkView(double size, const QColor& surface, QWidget* parent = nullptr);
    QSize sizeHint() const override { return maximumSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    QColor surface_;
};

} // namespace velmora::detail
