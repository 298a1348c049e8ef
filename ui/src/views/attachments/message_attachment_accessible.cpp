#include "platform/qt_child.hpp"
#include "views/attachments/message_attachment_view.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

namespace velmora::detail {

namespace {

/// An attachment as assistive technology sees it: a button that is unavailable while a download
/// of its row runs, also the one that keeps the keyboard meanwhile (which stays enabled for the
/// window's sake).
class MessageAttachmentAccessible final : public QAccessibleWidget {
public:
    explicit MessageAttachmentAccessible(MessageAttachmentView* view)
        : QAccessibleWidget(view, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (view()->model().content != AttachmentContent::label && !view()->available())
            state.disabled = true;
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (view()->available())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (view()->available())
                view()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    MessageAttachmentView* view() const { return static_cast<MessageAttachmentView*>(widget()); }
};

QAccessibleInterface* attachmentAccessible(const QString&, QObject* object) {
    if (auto* view = qobject_cast<MessageAttachmentView*>(object))
        return makeQtChild<MessageAttachmentAccessible>(view);
    return nullptr;
}

} // namespace

void installMessageAttachmentAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&attachmentAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace velmora::detail
