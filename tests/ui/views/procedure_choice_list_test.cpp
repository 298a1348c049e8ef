// A long choice list in a scroll area: labels that wrap far from the view are estimated, those
// near it laid out, and the list stays one consistent column while estimates are corrected.
#include "views/keyboard/focus_mark.hpp"
#include "views/procedures/procedure_choice_list.hpp"

#include "platform/qt_child.hpp"
#include "ui/ui_test_support.hpp"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

constexpr int kCount = 2008; // the last label in capitals
/// The labels of `kCount` choices that wrap at the list's width.
constexpr int kWrapping = kCount / 4 + kCount / 5;

/// Every fourth label wraps at the list's width; two in ten are Cyrillic, whose heights are
/// only guessed from their lengths until they are laid out (in lower case too high, in wide
/// capitals too low).
std::string labelOf(int i) {
    if (i % 10 == 5)
        return "Відділення " + std::to_string(i) +
               ", вулиця Сагайдачного, біля критого ринку, навпроти старого вокзалу";
    if (i % 10 == 7) {
        std::string wide = "ВІДДІЛЕННЯ " + std::to_string(i);
        for (int n = 0; n < 24; ++n)
            wide += " ЖШЩЮМ";
        return wide;
    }
    if (i % 4 == 2)
        return "Branch " + std::to_string(i) +
               ", Station Square, next to the covered market entrance " + std::to_string(i % 97);
    return "Branch " + std::to_string(i);
}

std::vector<ProcedureButtonModel> choices(int count) {
    std::vector<ProcedureButtonModel> out;
    for (int i = 0; i < count; ++i)
        out.push_back({labelOf(i),
                       "velmora.widget.procedure.choice.v" + std::to_string(i),
                       {"select", "v" + std::to_string(i)},
                       ChoiceButtonStyle{{.pointSize = 15}, {}, {}, 10, 1},
                       true});
    return out;
}

/// The list in a scroll area of a transcript's size, its column laid out by a layout.
struct ShownList {
    QScrollArea area;
    ProcedureChoiceListView* list = nullptr;

    explicit ShownList(int count = kCount) {
        auto content = std::make_unique<QWidget>();
        auto* layout = makeQtChild<QVBoxLayout>(content.get());
        layout->setContentsMargins(0, 0, 0, 0);
        list = makeQtChild<ProcedureChoiceListView>(ProcedureChoiceListView::Send{});
        layout->addWidget(list);
        list->setChoices(choices(count));
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setWidget(content.release());
        area.resize(380, 700);
        area.show();
        settle();
    }
    QScrollBar& bar() { return *area.verticalScrollBar(); }
    /// Until corrections, their new height and the scroll position have all landed.
    void settle() {
        for (int turn = 0; turn < 10; ++turn)
            testing::drainEvents();
    }
    /// The row's top in the viewport.
    int shownTop(int row) { return list->mapTo(area.viewport(), list->rowRect(row).topLeft()).y(); }
    bool inView(int row) { return list->visibleRegion().intersects(list->rowRect(row)); }
};

/// The laid-out height of one label at `width`: a short list lays out every label.
int laidOutHeight(int row, int width) {
    ProcedureChoiceListView alone({});
    alone.setChoices({choices(row + 1).back()});
    return alone.heightForWidth(width);
}

/// Rows' shapes sit 8 apart, one below the other (a row holds the focus mark's room around its
/// shape), and the list is as high as they are.
void expectOneColumn(const ProcedureChoiceListView& list) {
    for (int i = 1; i < list.count(); ++i)
        ASSERT_EQ(list.rowRect(i).top() + kFocusMarkRoom,
                  list.rowRect(i - 1).bottom() - kFocusMarkRoom + 1 + 8)
            << i;
    EXPECT_EQ(list.rowRect(list.count() - 1).bottom() + 1, list.heightForWidth(list.width()));
    EXPECT_EQ(list.height(), list.heightForWidth(list.width()));
}

TEST(ProcedureChoiceListTest, OnlyTheChoicesNearTheViewAreLaidOut) {
    ShownList shown;
    ProcedureChoiceListView& list = *shown.list;
    ASSERT_GT(list.width(), 0);
    // Laid out: the wrapping labels within a view's height of the view, no more.
    EXPECT_GT(list.estimatedRowCount(), kWrapping - 60);
    for (int row = 0; row < 40; ++row) {
        if (shown.inView(row))
            EXPECT_EQ(list.rowRect(row).height(), laidOutHeight(row, list.width())) << row;
    }
    expectOneColumn(list);
}

TEST(ProcedureChoiceListTest, AChoiceIsLaidOutWhenItComesNearAndTheOnesShownStayInPlace) {
    ShownList shown;
    ProcedureChoiceListView& list = *shown.list;
    // Far down: a Cyrillic label's height is still a guess, and a wrong one.
    const int far = 1505;
    ASSERT_NE(list.rowRect(far).height(), laidOutHeight(far, list.width()));

    // Scrolled so that a row just below it sits at the top of the view: the guessed rows above
    // the view are laid out as they come near, and the row read stays where it was.
    const int read = far + 2;
    shown.bar().setValue(list.rowRect(read).top());
    ASSERT_EQ(shown.shownTop(read), 0);
    shown.settle();
    EXPECT_EQ(list.rowRect(far).height(), laidOutHeight(far, list.width()));
    EXPECT_EQ(shown.shownTop(read), 0);
    for (int row = far - 10; row < far + 20; ++row)
        EXPECT_EQ(list.rowRect(row).height(), laidOutHeight(row, list.width())) << row;
    expectOneColumn(list);
    EXPECT_GT(list.estimatedRowCount(), kWrapping - 120);
}

TEST(ProcedureChoiceListTest, TheEndShowsTheLastChoiceLaidOut) {
    struct Case {
        const char* name;
        std::function<void(ShownList&)> reach;
    };
    const Case cases[] = {
        {"scrolled to the end", [](ShownList& s) { s.bar().setValue(s.bar().maximum()); }},
        {"the End key",
         [](ShownList& s) {
             s.list->setFocus(Qt::TabFocusReason);
             s.list->setCurrentRow(s.list->count() - 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownList shown;
        ProcedureChoiceListView& list = *shown.list;
        c.reach(shown);
        shown.settle();
        const int last = list.count() - 1;
        EXPECT_EQ(shown.bar().value(), shown.bar().maximum());
        EXPECT_TRUE(list.visibleRegion().contains(list.rowRect(last)));
        EXPECT_EQ(list.rowRect(last).height(), laidOutHeight(last, list.width()));
        EXPECT_EQ(shown.shownTop(last) + list.rowRect(last).height(),
                  shown.area.viewport()->height());
        expectOneColumn(list);
        EXPECT_GT(list.estimatedRowCount(), kWrapping - 120);
    }
}

TEST(ProcedureChoiceListTest, AShortListLaysOutEveryChoiceAndANewWidthPlacesItAgain) {
    ShownList shown(120);
    ProcedureChoiceListView& list = *shown.list;
    EXPECT_EQ(list.estimatedRowCount(), 0);
    for (const int width : {380, 250, 380}) {
        SCOPED_TRACE(width);
        shown.area.resize(width, 700);
        shown.settle();
        for (const int row : {2, 5, 119})
            EXPECT_EQ(list.rowRect(row).height(), laidOutHeight(row, list.width())) << row;
        expectOneColumn(list);
    }
}

TEST(ProcedureChoiceListTest, ChoicesKeepTheirLookWhileAnActionRuns) {
    auto shown = choices(3);
    const auto draw = [&](bool enabled) {
        for (auto& choice : shown)
            choice.enabled = enabled;
        QWidget host;
        auto* list = makeQtChild<ProcedureChoiceListView>(ProcedureChoiceListView::Send{}, &host);
        list->setChoices(shown);
        list->setGeometry(0, 0, 360, list->heightForWidth(360));
        host.resize(list->size());
        host.show();
        testing::drainEvents();
        return list->grab().toImage();
    };
    const QImage idle = draw(true);
    EXPECT_TRUE(draw(false) == idle);
}

} // namespace
} // namespace velmora
