/*
 * Makes a widget present itself to assistive technology as a single childless element of a chosen
 * role. readAsOneElement tags the widget with the role in a dynamic property and installs, once
 * per process, an accessibility factory that builds a childless interface for any widget carrying
 * that tag.
 */
#include "views/shared/one_element.hpp"

#include "platform/qt_child.hpp"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace velmora::detail {

namespace {

constexpr const char* kRole = "velmoraOneElementRole";

class OneElement final : public QAccessibleWidget {
public:
    OneElement(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    // No children, so nothing inside the widget is read separately.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* oneElement(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRole);
    if (!role.isValid())
        return nullptr;
    return makeQtChild<OneElement>(static_cast<QWidget*>(object),
                                   static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void readAsOneElement(QWidget& widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(&oneElement);
        return true;
    }();
    (void)installed;
    widget.setProperty(kRole, static_cast<int>(role));
    // Met already (naming it tells a screen reader): made again as one element.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(&widget);
    if (known && !dynamic_cast<OneElement*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

} // namespace velmora::detail
