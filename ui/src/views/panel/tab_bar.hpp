#pragma once

#include "views/panel/tab_bar_model.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmora::detail {

/// One tab: its icon over its label, in the tab's colour; checked while selected. The tab takes
/// any share of the bar: its label wraps between words onto as many lines as it takes, in the one
/// type the bar's labels share, shrunk where a word of one of them would not fit its share whole
/// (see `fittedFont`); a word too wide even in the smallest type ends in an ellipsis, and the
/// whole label shows as the tab's tooltip (its accessible name always is the whole label).
class TabButton final : public QAbstractButton {
    Q_OBJECT

public:
    TabButton(const TabModel& tab, const VelmoraFontSpec& font, QWidget* parent = nullptr);
    const TabModel& tab() const noexcept { return tab_; }
    /// The same tab drawn anew (selected or not, another colour or label), keeping the focus.
    void setTab(const TabModel& tab);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// The label's lines when the tab is `width` wide.
    QStringList lines(int width) const;
    /// The labels the tab shares its type with (its own among them) and the narrowest tab's
    /// width, which that type is fitted to; none and 0 for a tab alone.
    void setGroup(const QStringList& labels, int narrowest);
    /// The type the label is drawn in when the tab is `width` wide.
    QFont labelFont(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Shows the whole label as a tooltip where it shows in part. Not the widget's tooltip
    /// property: assistive technology would read it again as the tab's description.
    bool event(QEvent* event) override;
    /// The selection follows the controller's screen, never the click itself.
    void nextCheckState() override {}

Q_SIGNALS:
    /// Asked for by a toggle that does not go through a click (an assistive tool's toggle
    /// action): the tab reports it as a selection and keeps its own checked state.
    void selectionRequested();

private:
    struct Line {
        QString text;
        double width = 0;
    };
    /// The label as laid out in a tab `width` wide: its type, shrunk where a word would not fit
    /// whole, and its lines.
    struct Label {
        QFont font;
        std::vector<Line> lines;
    };
    Label layOut(int width) const;
    double labelHeight(const Label& label) const;
    /// Whether the label shows in part (a word elided) at `width`.
    bool shownInPart(int width) const;

    TabModel tab_;
    QFont font_;
    QStringList group_;
    int groupWidth_ = 0;
};

/// The panel's bottom band: the available tabs, or a working indicator until the navigation is
/// known. A tap only reports the tab's screen. The tabs stay the same widgets while the same
/// screens are offered (a selection or colour change draws them anew), so the keyboard focus
/// stays on the tab the visitor pressed; when the tabs themselves change it goes back to the
/// tab of the same screen.
class TabBarView final : public QWidget {
    Q_OBJECT

public:
    explicit TabBarView(QWidget* parent = nullptr);
    void apply(const TabBarModel& model, double textScale, bool reduceMotion);
    const TabBarModel& model() const noexcept { return model_; }

    std::function<void(VelmoraWidgetViewMode)> onSelect;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Takes the height the tabs' labels need at the widths the row gave them: a label broken
    /// onto more lines than its share of the row foresaw still shows whole. The tabs' labels
    /// share one type, fitted to the narrowest tab.
    void fitHeight();
    /// Whether `model` offers the same tabs and the same working indicator as the one shown.
    bool sameTabs(const TabBarModel& model) const;
    void rebuild(double textScale);

    TabBarModel model_;
    bool built_ = false;
    bool reduceMotion_ = false;
    QWidget* content_ = nullptr;
    std::vector<TabButton*> buttons_;
};

} // namespace velmora::detail
