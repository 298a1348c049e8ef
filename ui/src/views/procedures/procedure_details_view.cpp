#include "views/procedures/procedure_details_view.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "views/procedures/procedure_view_context.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::detail {

namespace {

// A vertical layout set on `owner` with no margins, so nested columns add only the spacing given
// here.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = makeQtChild<QVBoxLayout>(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

ProcedureConfirmationDetailsView::ProcedureConfirmationDetailsView(
    const std::vector<ProcedureDetailModel>& details, const ProcedureCardModel& look,
    QWidget* parent)
    : QWidget(parent) {
    // The height-for-width policy lets the laid-out height depend on the width the view is given.
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    auto* layout = column(this, 6);
    for (const auto& detail : details) {
        // Made without an owner; adding it to `layout` at the end of this iteration gives it its
        // parent.
        auto* block = makeQtChild<QWidget>();
        auto* lines = column(block, 2);
        lines->addWidget(procedureText(detail.label, look.captionFont, look.text));
        if (detail.valueLine)
            lines->addWidget(procedureText(*detail.valueLine, look.bodyFont, look.text));
        for (const auto& record : detail.records) {
            // Indented from the leading edge: a row's spacing moves to the right in a
            // right-to-left layout, where a margin would stay on the left.
            auto* recordBlock = makeQtChild<QWidget>();
            auto* indent = makeQtChild<QHBoxLayout>(recordBlock);
            indent->setContentsMargins(0, 0, 0, 0);
            indent->setSpacing(0);
            indent->addSpacing(8);
            auto* recordLines = makeQtChild<QVBoxLayout>();
            recordLines->setSpacing(2);
            // Stretch 1 gives the record's lines all the width left after the 8-point spacing.
            indent->addLayout(recordLines, 1);
            recordLines->addWidget(procedureText(record.title, look.captionFont, look.text));
            if (record.subtitle)
                recordLines->addWidget(procedureText(*record.subtitle, look.bodyFont, look.text));
            for (const auto& line : record.lines)
                recordLines->addWidget(procedureText(line, look.bodyFont, look.text));
            lines->addWidget(recordBlock);
        }
        layout->addWidget(block);
    }
}

} // namespace velmora::detail
