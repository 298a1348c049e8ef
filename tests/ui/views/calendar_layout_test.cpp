// How both calendars fit their texts into the bubble that holds them, from the narrowest bubble
// to a wide one, at the default and a large text scale, in both writing directions.
#include "platform/qt_child.hpp"
#include "views/calendar/calendar_buttons.hpp"
#include "views/calendar/centred_label.hpp"
#include "views/calendar/month_grid.hpp"
#include "views/forms/form_date_field.hpp"
#include "views/procedures/procedure_calendar_view.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/procedure_card.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>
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
/// lays them out to paint them.
QRectF paintedText(const CentredLabel& label, const QWidget& view) {
    QRectF painted;
    for (const QRectF& line : label.paintedLines()) {
        // Inside the label itself, or the label clips it.
        EXPECT_TRUE(QRectF(label.rect()).contains(line))
            << label.text().toStdString() << ": line " << describe(line) << " in "
            << describe(QRectF(label.rect()));
        painted |= line;
    }
    return painted.translated(label.mapTo(&view, QPoint(0, 0)));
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
        const auto* name = header->findChild<QLabel*>(
            QString::fromStdString(identifier + "." + std::to_string(index)));
        ASSERT_TRUE(name) << index;
        SCOPED_TRACE(name->text().toStdString());
        const auto* label = qobject_cast<const CentredLabel*>(name);
        ASSERT_TRUE(label) << "a name painted in one line, whatever its column's width";
        const QRectF text = paintedText(*label, view);
        const QRectF column(days[index]->mapTo(&view, QPoint(0, 0)), days[index]->size());
        EXPECT_GE(text.left(), column.left()) << describe(text) << " over " << describe(column);
        EXPECT_LE(text.right(), column.right()) << describe(text) << " over " << describe(column);
        EXPECT_LE(text.bottom(), column.top()) << "over the days";
        EXPECT_FALSE(text.intersects(previous)) << describe(text) << " and " << describe(previous);
        previous = text;
    }
}

TEST(WeekdayHeaderTest, EveryNameShowsWholeOverItsColumnInBothCalendars) {
    VelmoraQtExecutionContext qtContext;
    const auto controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    for (const char* locale : {"en", "de", "es", "uk"}) {
        const auto experience = fixtures::experience(locale);
        auto card = *procedureCardFromJSON(decodeJSON<JSONValue>(
            R"({"procedureId":"book-visit","runId":"wr_1","calendarMode":true})"));
        card.locale = locale;
        const auto shared = std::make_shared<const VelmoraProcedureCard>(std::move(card));
        for (const double scale : {1.0, 1.3})
            for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                SCOPED_TRACE(std::string(locale) + " at text scale " + std::to_string(scale) +
                             (direction == Qt::RightToLeft ? ", right to left" : ""));
                // Placed by the bubble that holds them, as a row places its content: the width
                // is the bubble's, whatever the calendar would ask for.
                QWidget bubble;
                bubble.setLayoutDirection(direction);
                auto* field = makeQtChild<VelmoraFormDateFieldView>("due", "2026-03-10", locale,
                                                                    Qt::black, scale, &bubble);
                auto* procedure = makeQtChild<ProcedureCalendarView>(
                    shared,
                    ProcedureViewContext{
                        .controller = controller, .experience = &experience, .textScale = scale},
                    &bubble);
                bubble.resize(400, 1200);
                bubble.show();
                testing::drainEvents();
                const std::vector<std::pair<QWidget*, std::string>> calendars = {
                    {field, "velmora.widget.form.calendar.weekdays"},
                    {procedure, "velmora.widget.procedure.calendar.weekdays"}};
                for (int width = 180; width <= 340; ++width)
                    for (const auto& [view, identifier] : calendars) {
                        SCOPED_TRACE(identifier + " at " + std::to_string(width));
                        view->setGeometry(0, 0, width, view->heightForWidth(width));
                        testing::drainEvents();
                        expectNamesInTheirColumns(*view, identifier);
                    }
            }
    }
}

} // namespace
} // namespace velmora
