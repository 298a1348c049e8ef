// How both calendars fit their texts into the bubble that holds them, from the narrowest bubble
// to a wide one, at the default and a large text scale, in both writing directions: every text
// is checked where the label that paints it lays it out.
#include "platform/qt_child.hpp"
#include "views/calendar/calendar_buttons.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/calendar/centred_label.hpp"
#include "views/calendar/month_grid.hpp"
#include "views/forms/form_date_field.hpp"
#include "views/procedures/procedure_calendar_view.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/text_fit_checks.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/procedure_card.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

std::string describe(const QRectF& r) {
    return "[" + std::to_string(r.left()) + ", " + std::to_string(r.right()) + "] x [" +
           std::to_string(r.top()) + ", " + std::to_string(r.bottom()) + "]";
}

/// Where `label`'s text is painted, in `view`'s coordinates: the union of its lines as the label
/// lays them out to paint them. Each line lies inside the label, or the label clips it.
QRectF paintedText(const CentredLabel& label, const QWidget& view) {
    QRectF painted;
    const auto lines = label.paintedLines();
    EXPECT_FALSE(lines.empty()) << label.objectName().toStdString();
    for (const QRectF& line : lines) {
        EXPECT_TRUE(QRectF(label.rect()).contains(line))
            << label.text().toStdString() << ": line " << describe(line) << " in "
            << describe(QRectF(label.rect()));
        painted |= line;
    }
    return painted.translated(label.mapTo(&view, QPoint(0, 0)));
}

/// Both calendars in one bubble, in one language, text scale and writing direction, both
/// showing January 2026 at first. The bubble places them as a row places its content: the width
/// is the bubble's, whatever a calendar would ask for.
class Calendars {
public:
    struct Shown {
        QWidget* view;
        /// "<area>": the title is "<area>.title", the weekday row "<area>.weekdays".
        std::string area;
        std::function<TavrinDateValue()> month;
    };

    Calendars(const std::shared_ptr<VelmoraWidgetController>& controller, const char* locale,
              double scale, Qt::LayoutDirection direction)
        : locale_(locale), experience_(fixtures::experience("en")) {
        auto card = *procedureCardFromJSON(decodeJSON<JSONValue>(
            R"({"procedureId":"book-visit","runId":"wr_1","calendarMode":true,)"
            R"("dateAvailability":{"month":"2026-01","startDate":"2026-01-01",)"
            R"("endDate":"2026-01-31","earliestDate":"2026-01-02","timeZone":"UTC",)"
            R"("availableDates":[],"procedureRevision":1,"bindingSetRevision":1}})"));
        card.locale = locale;
        bubble_.setLayoutDirection(direction);
        field_ = makeQtChild<VelmoraFormDateFieldView>("due", "2026-01-10", locale, Qt::black,
                                                       scale, &bubble_);
        procedure_ = makeQtChild<ProcedureCalendarView>(
            std::make_shared<const VelmoraProcedureCard>(std::move(card)),
            ProcedureViewContext{
                .controller = controller, .experience = &experience_, .textScale = scale},
            &bubble_);
        bubble_.resize(400, 1200);
        bubble_.show();
        testing::drainEvents();
    }

    std::vector<Shown> shown() const {
        return {{field_, "velmora.widget.form.calendar", [this] { return field_->visibleMonth(); }},
                {procedure_, "velmora.widget.procedure.calendar",
                 [this] { return procedure_->visibleMonth(); }}};
    }

    const std::string& locale() const noexcept { return locale_; }

    /// Gives both calendars `width` and the height they ask for at it.
    void place(int width) {
        for (QWidget* view : {static_cast<QWidget*>(field_), static_cast<QWidget*>(procedure_)})
            view->setGeometry(0, 0, width, view->heightForWidth(width));
    }

    void nextMonth() {
        field_->moveMonth(1);
        procedure_->moveMonth(1);
        testing::drainEvents();
    }

private:
    std::string locale_;
    /// Only its colours are drawn: the card's locale chooses the calendar's language.
    VelmoraWidgetExperience experience_;
    QWidget bubble_;
    VelmoraFormDateFieldView* field_ = nullptr;
    ProcedureCalendarView* procedure_ = nullptr;
};

/// A controller that takes no action: the widget is not open.
std::shared_ptr<VelmoraWidgetController> idleController(VelmoraQtExecutionContext& qtContext) {
    return VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
}

/// Runs `check` over both calendars in every language, text scale and writing direction.
void forEveryLook(const std::function<void(Calendars&)>& check) {
    VelmoraQtExecutionContext qtContext;
    const auto controller = idleController(qtContext);
    // Languages with long month names and short weekday names of different widths.
    for (const char* locale : {"en", "de", "es", "uk"})
        for (const double scale : {1.0, 1.3})
            for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                SCOPED_TRACE(std::string(locale) + " at text scale " + std::to_string(scale) +
                             (direction == Qt::RightToLeft ? ", right to left" : ""));
                Calendars calendars(controller, locale, scale, direction);
                check(calendars);
            }
}

CentredLabel* centredLabel(const QWidget& parent, const std::string& identifier) {
    auto* label = parent.findChild<QLabel*>(QString::fromStdString(identifier));
    EXPECT_TRUE(label) << identifier;
    auto* centred = qobject_cast<CentredLabel*>(label);
    EXPECT_TRUE(!label || centred)
        << identifier << " is painted in one line, whatever the room it is given";
    return centred;
}

/// Every weekday name of `view`'s header is painted whole over its column of days (the first
/// week's cell under it), apart from its neighbours and above the days.
void expectNamesInTheirColumns(const QWidget& view, const std::string& identifier) {
    const auto* header = view.findChild<QWidget*>(QString::fromStdString(identifier));
    const auto* grid = view.findChild<MonthGridView*>();
    ASSERT_TRUE(header && grid);
    const auto days = grid->days();
    ASSERT_GE(days.size(), 7u);
    QRectF previous;
    for (int index = 0; index < 7; ++index) {
        const auto* name = centredLabel(*header, identifier + "." + std::to_string(index));
        if (!name)
            return;
        SCOPED_TRACE(name->text().toStdString());
        const QRectF text = paintedText(*name, view);
        const QRectF column(days[index]->mapTo(&view, QPoint(0, 0)), days[index]->size());
        EXPECT_GE(text.left(), column.left()) << describe(text) << " over " << describe(column);
        EXPECT_LE(text.right(), column.right()) << describe(text) << " over " << describe(column);
        EXPECT_LE(text.bottom(), column.top()) << "over the days";
        EXPECT_FALSE(text.intersects(previous)) << describe(text) << " and " << describe(previous);
        previous = text;
    }
}

TEST(WeekdayHeaderTest, EveryNameShowsWholeOverItsColumnInBothCalendars) {
    forEveryLook([](Calendars& calendars) {
        for (int width = 180; width <= 340; ++width) {
            calendars.place(width);
            for (const auto& shown : calendars.shown()) {
                SCOPED_TRACE(shown.area + " at " + std::to_string(width));
                expectNamesInTheirColumns(*shown.view, shown.area + ".weekdays");
            }
        }
    });
}

/// Where a short name is wider than its column (a narrow bubble at a large text size), the
/// column shows the locale's narrow name on one line instead of breaking the short one; a screen
/// reader still hears the short one.
TEST(WeekdayHeaderTest, ANameTooWideForItsColumnShowsItsNarrowFormOnOneLine) {
    forEveryLook([](Calendars& calendars) {
        const auto names = weekdaySymbolsMondayFirst(calendars.locale());
        ASSERT_EQ(names.size(), 7u);
        for (int width = 180; width <= 340; width += 8) {
            calendars.place(width);
            for (const auto& shown : calendars.shown()) {
                SCOPED_TRACE(shown.area + " at " + std::to_string(width));
                // The row reads alike: all short names, or all narrow ones.
                std::set<bool> shortNames;
                for (int index = 0; index < 7; ++index) {
                    const auto* name = centredLabel(*shown.view, shown.area + ".weekdays." +
                                                                     std::to_string(index));
                    ASSERT_TRUE(name);
                    EXPECT_EQ(name->paintedLines().size(), 1u) << names[index];
                    EXPECT_EQ(name->accessibleName().toStdString(), names[index]);
                    shortNames.insert(name->shownText(name->width()) == name->text());
                }
                EXPECT_EQ(shortNames.size(), 1u);
            }
        }
    });
}

/// A title breaks between its words; inside a word only where that word alone is wider than the
/// row.
TEST(MonthGridTest, EveryDayOfTheMonthShowsAtOneSize) {
    forEveryLook([](Calendars& calendars) {
        // Narrow rows, whose seven columns differ by a pixel and whose numbers take smaller type.
        for (const int width : {150, 170, 190, 213, 240}) {
            calendars.place(width);
            testing::drainEvents();
            for (const auto& shown : calendars.shown()) {
                auto* grid = shown.view->findChild<MonthGridView*>();
                ASSERT_TRUE(grid);
                std::set<double> sizes;
                for (const auto& run : testing::paintedRuns(*grid))
                    if (qobject_cast<CalendarDayButton*>(run.widget.data()))
                        sizes.insert(run.font.pointSizeF());
                EXPECT_EQ(sizes.size(), 1u) << shown.area << " at " << width;
            }
        }
    });
}

TEST(MonthTitleTest, ATitleBreaksInsideAWordOnlyWhereTheWordIsWiderThanTheRow) {
    forEveryLook([](Calendars& calendars) {
        for (int month = 1; month <= 12; ++month, calendars.nextMonth())
            for (const int width : {180, 200, 220, 240}) {
                calendars.place(width);
                for (const auto& shown : calendars.shown()) {
                    const auto* label = centredLabel(*shown.view, shown.area + ".title");
                    ASSERT_TRUE(label);
                    const QStringList words = label->text().split(QChar(' '), Qt::SkipEmptyParts);
                    const QFontMetricsF metrics(label->font());
                    const bool wordTooWide =
                        std::any_of(words.begin(), words.end(), [&](const QString& word) {
                            return metrics.tightBoundingRect(word).width() > label->width();
                        });
                    if (!wordTooWide)
                        EXPECT_LE(label->paintedLines().size(),
                                  static_cast<std::size_t>(words.size()))
                            << label->text().toStdString() << " at " << width;
                }
            }
    });
}

TEST(MonthTitleTest, EveryMonthsTitleShowsWholeInBothCalendars) {
    forEveryLook([](Calendars& calendars) {
        for (int month = 1; month <= 12; ++month, calendars.nextMonth())
            for (const int width : {180, 240, 270, 300, 340}) {
                calendars.place(width);
                for (const auto& shown : calendars.shown()) {
                    const std::string title = monthTitle(calendars.locale(), shown.month());
                    SCOPED_TRACE(shown.area + ", " + title + " at " + std::to_string(width));
                    const auto* label = centredLabel(*shown.view, shown.area + ".title");
                    if (!label)
                        return;
                    EXPECT_EQ(label->text().toStdString(), title);
                    paintedText(*label, *shown.view);
                }
            }
    });
}

/// A title or name reads the same in a right-to-left layout as in a left-to-right one: its own
/// language decides the order of its letters and marks, the layout only where it stands.
TEST(MonthTitleTest, TitlesAndNamesKeepTheirOwnDirectionInEitherLayout) {
    VelmoraQtExecutionContext qtContext;
    const auto controller = idleController(qtContext);
    // Ukrainian titles and French weekday names end in a full stop; Hebrew reads right to left.
    for (const char* locale : {"uk", "fr", "he"}) {
        SCOPED_TRACE(locale);
        Calendars leftToRight(controller, locale, 1, Qt::LeftToRight);
        Calendars rightToLeft(controller, locale, 1, Qt::RightToLeft);
        leftToRight.place(300);
        rightToLeft.place(300);
        for (std::size_t calendar = 0; calendar < 2; ++calendar) {
            const auto ltr = leftToRight.shown()[calendar];
            const auto rtl = rightToLeft.shown()[calendar];
            std::vector<std::string> labels = {ltr.area + ".title"};
            for (int index = 0; index < 7; ++index)
                labels.push_back(ltr.area + ".weekdays." + std::to_string(index));
            for (const auto& identifier : labels) {
                auto* a = centredLabel(*ltr.view, identifier);
                auto* b = centredLabel(*rtl.view, identifier);
                ASSERT_TRUE(a && b);
                EXPECT_TRUE(a->grab().toImage() == b->grab().toImage()) << a->text().toStdString();
            }
        }
    }
}

} // namespace
} // namespace velmora
