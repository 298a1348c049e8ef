/*
 * Presents the painted choice list to assistive technology as a list whose children are buttons,
 * one per choice, even though the list draws them all in one widget. A factory, installed once,
 * maps each ProcedureChoiceListView to a list interface. That interface makes a choice's element
 * on first request, registers it with Qt's cache, keeps its id by row index, and deletes the
 * registered elements when it goes. Every element reads its label, place, state and actions from
 * the list by index at the moment it is asked. Each element also checks the list's shared alive
 * flag, so one that outlives the list reports itself invalid and empty.
 */
#include "platform/qt_child.hpp"
#include "views/procedures/procedure_choice_list.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <map>
#include <memory>

namespace velmora::detail {

namespace {

/// One choice of a list: a button named by its label, at the choice's place on screen.
class ProcedureChoiceAccessible final : public QAccessibleInterface,
                                        public QAccessibleActionInterface {
public:
    // Shares the list's alive flag, which the list's destructor clears, alongside the QPointer.
    ProcedureChoiceAccessible(ProcedureChoiceListView* list, int index)
        : list_(list), alive_(list->alive()), index_(index) {}

    // An element whose row is gone, after the choices shrank, is no longer valid.
    bool isValid() const override { return listAlive() && index_ < list_->count(); }
    // No QObject stands behind a single choice, which exists only as a row of the list.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return listAlive() ? list_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return listAlive() ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Only the name is given: the row's label as made readable for assistive technology. Every
    // other kind of text is empty.
    QString text(QAccessible::Text kind) const override {
        return listAlive() && kind == QAccessible::Name ? list_->label(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Qt expects screen coordinates, so the row's rectangle in the list is moved by the list's
    // position on screen.
    QRect rect() const override {
        if (!listAlive())
            return {};
        const QRect local = list_->rowRect(index_);
        return {list_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    // A choice reads as disabled when either the widget or its choices are disabled. It reads as
    // offscreen when its row lies outside the part of the list that can be seen, as when scrolled
    // away.
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!listAlive() || !list_->isVisible()) {
            state.invisible = true;
            return state;
        }
        state.focusable = true;
        state.focused = list_->hasFocus() && list_->currentRow() == index_;
        state.disabled = !list_->isEnabled() || !list_->choicesEnabled();
        if (!list_->visibleRegion().intersects(list_->rowRect(index_)))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    // Focus is given before the row is made current, because setCurrentRow reports focus only
    // while the list has it. A press goes through activate, which does nothing while the choices
    // are disabled.
    void doAction(const QString& name) override {
        if (!listAlive())
            return;
        if (name == setFocusAction()) {
            list_->setFocus(Qt::OtherFocusReason);
            list_->setCurrentRow(index_);
        } else if (name == pressAction()) {
            list_->activate(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const noexcept { return index_; }
    const ProcedureChoiceListView* list() const { return list_.data(); }

private:
    // The QPointer catches a destroyed QObject, and the flag catches a list whose own destructor
    // has already begun.
    bool listAlive() const { return list_ && *alive_; }

    QPointer<ProcedureChoiceListView> list_;
    std::shared_ptr<const bool> alive_;
    int index_;
};

/// The list, whose children are its choices. A choice's element is made when it is first asked
/// for, so a long list costs assistive technology only what it reads.
class ProcedureChoiceListAccessible final : public QAccessibleWidget {
public:
    // Holds the list by raw pointer and checks only the alive flag before each use.
    explicit ProcedureChoiceListAccessible(ProcedureChoiceListView* list)
        : QAccessibleWidget(list, QAccessible::List), list_(list), alive_(list->alive()) {}
    // Qt's cache owns the registered elements, so they are removed through QAccessible rather than
    // deleted directly.
    ~ProcedureChoiceListAccessible() override {
        for (const auto& [index, id] : choices_)
            QAccessible::deleteAccessibleInterface(id);
    }
    ProcedureChoiceListAccessible(const ProcedureChoiceListAccessible&) = delete;
    ProcedureChoiceListAccessible& operator=(const ProcedureChoiceListAccessible&) = delete;

    int childCount() const override { return *alive_ ? list_->count() : 0; }
    // Elements are cached by row index, not by choice: after new choices arrive, index 2 still
    // answers with the same element, which then reads the new row 2. Example: a list of 500
    // choices whose reader visits 3 of them holds just 3 elements.
    QAccessibleInterface* child(int index) const override {
        if (!*alive_ || index < 0 || index >= list_->count())
            return nullptr;
        if (const auto found = choices_.find(index); found != choices_.end())
            return QAccessible::accessibleInterface(found->second);
        // Qt's accessibility cache owns what is registered with it.
        auto* choice = makeQtChild<ProcedureChoiceAccessible>(list_, index);
        choices_.emplace(index, QAccessible::registerAccessibleInterface(choice));
        return choice;
    }
    // Only elements of this very list answer with their index; any other interface gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* choice = dynamic_cast<const ProcedureChoiceAccessible*>(child);
        return choice && choice->list() == list_ ? choice->index() : -1;
    }
    // The point arrives in screen coordinates and is mapped into the list; a point in the gap
    // between rows gives no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!*alive_)
            return nullptr;
        const int row = list_->rowAt(list_->mapFromGlobal(QPoint(x, y)));
        return row >= 0 ? child(row) : nullptr;
    }
    // With no current row, currentRow gives -1 and child returns null.
    QAccessibleInterface* focusChild() const override {
        return *alive_ && list_->hasFocus() ? child(list_->currentRow()) : nullptr;
    }

private:
    ProcedureChoiceListView* list_;
    std::shared_ptr<const bool> alive_;
    mutable std::map<int, QAccessible::Id> choices_;
};

// Answers only for choice lists; for any other object it returns null so Qt looks elsewhere.
QAccessibleInterface* choiceListAccessible(const QString&, QObject* object) {
    if (auto* list = qobject_cast<ProcedureChoiceListView*>(object))
        return makeQtChild<ProcedureChoiceListAccessible>(list);
    return nullptr;
}

} // namespace

// The static is initialised once, so the factory is installed once however many lists call this
// from their constructors.
void installProcedureChoiceAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&choiceListAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace velmora::detail
