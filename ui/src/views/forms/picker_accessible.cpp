/*
 * Replaces Qt's accessible interface for chosen combo boxes with one that reports the accessible
 * name as the name and the current text as the value. keepPickerName installs a factory once per
 * process and marks the picker with a dynamic property. The factory answers only for marked
 * QComboBox objects and returns null for all others, so Qt falls back to its own interfaces for
 * them.
 */
#include "views/forms/picker_accessible.hpp"

#include "platform/qt_child.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QVariant>

namespace velmora::detail {

namespace {

// The dynamic property that marks a picker for the factory; keepPickerName sets it and
// pickerAccessible reads it.
constexpr const char* kKeepsName = "velmoraKeepsPickerName";

/// The picker as one element: its name, its choice as the value, and the actions that open it.
class PickerAccessible final : public QAccessibleWidget {
public:
    explicit PickerAccessible(QComboBox* picker)
        : QAccessibleWidget(picker, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Value:
            return picker()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Expanded only while the popup view exists and is shown.
        state.expanded = picker()->view() && picker()->view()->isVisible();
        return state;
    }
    QStringList actionNames() const override {
        // Both added actions open the popup; the base class's own actions follow them.
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            picker()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* picker() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* pickerAccessible(const QString&, QObject* object) {
    auto* picker = qobject_cast<QComboBox*>(object);
    if (picker && picker->property(kKeepsName).toBool())
        return makeQtChild<PickerAccessible>(picker);
    return nullptr;
}

} // namespace

void keepPickerName(QComboBox& picker) {
    // The static's initialiser runs once, so the factory is installed on the first call only,
    // however many pickers are marked.
    static const bool installed = [] {
        QAccessible::installFactory(&pickerAccessible);
        return true;
    }();
    (void)installed;
    picker.setProperty(kKeepsName, true);
    // A screen reader may have met the picker already (naming it tells one): what it was told
    // then is made again.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(&picker);
    // An interface Qt already cached for this picker is of another kind, so it is dropped and the
    // next query builds a PickerAccessible; one of ours is kept.
    if (known && !dynamic_cast<PickerAccessible*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

} // namespace velmora::detail
