/*
 * Installs, once, a Qt accessibility factory that gives each VelmoraCommerceMessageView a grouping
 * element whose children are its painted blocks. Each child element is created lazily, registered
 * with Qt's cache and remembered by its block index. A child reads its text, rectangle and
 * visibility from the view whenever it is asked. Both the view element and its children hold the
 * view's shared alive flag and check it before touching the view, so queries that arrive after the
 * view is gone return empty results.
 */
#include "views/commerce/commerce_message_accessible.hpp"

#include "platform/qt_child.hpp"
#include "views/commerce/commerce_message_view.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <map>
#include <memory>

namespace velmora::detail {

namespace {

/// One painted line of a commerce view: static text, at the line's place on screen.
class CommerceLineAccessible final : public QAccessibleInterface {
public:
    CommerceLineAccessible(VelmoraCommerceMessageView* view, int index)
        : view_(view), alive_(view->alive()), index_(index) {}

    // The index is checked on every call because the view's block count can change after the
    // element was made.
    bool isValid() const override { return viewAlive() && index_ < view_->blockCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        // The window handle comes from the view's top-level widget.
        return viewAlive() ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return viewAlive() ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return viewAlive() && kind == QAccessible::Name ? view_->blockAccessibleText(index_)
                                                        : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!viewAlive())
            return {};
        const QRect local = view_->blockRect(index_);
        // blockRect is in the view's own coordinates; accessibility expects screen coordinates, so
        // only the top-left corner is mapped and the size is kept.
        return {view_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        // A hidden view marks every line invisible; a line outside the view's visible region is
        // marked offscreen but stays readable.
        if (!viewAlive() || !view_->isVisible())
            state.invisible = true;
        else if (!view_->visibleRegion().intersects(view_->blockRect(index_)))
            state.offscreen = true;
        return state;
    }

    int index() const noexcept { return index_; }
    const VelmoraCommerceMessageView* view() const { return view_.data(); }

private:
    // The line is live only when the QPointer still points to the view and the shared flag still
    // reads true.
    bool viewAlive() const { return view_ && *alive_; }

    QPointer<VelmoraCommerceMessageView> view_;
    std::shared_ptr<const bool> alive_;
    int index_;
};

/// The commerce view, whose children are its painted lines. A line's element is made when it is
/// first asked for, so a long result costs assistive technology only what it reads.
class CommerceViewAccessible final : public QAccessibleWidget {
public:
    explicit CommerceViewAccessible(VelmoraCommerceMessageView* view)
        : QAccessibleWidget(view, QAccessible::Grouping), view_(view), alive_(view->alive()) {}
    // Each line registered by child() is removed from Qt's cache along with the view's element.
    ~CommerceViewAccessible() override {
        for (const auto& [index, id] : lines_)
            QAccessible::deleteAccessibleInterface(id);
    }
    CommerceViewAccessible(const CommerceViewAccessible&) = delete;
    CommerceViewAccessible& operator=(const CommerceViewAccessible&) = delete;

    // Once the view is dead, the element reports no children.
    int childCount() const override { return *alive_ ? view_->blockCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (!*alive_ || index < 0 || index >= view_->blockCount())
            return nullptr;
        // A line asked for again is the same registered element, found by its stored id.
        if (const auto found = lines_.find(index); found != lines_.end())
            return QAccessible::accessibleInterface(found->second);
        // Qt's accessibility cache owns what is registered with it.
        auto* line = makeQtChild<CommerceLineAccessible>(view_, index);
        lines_.emplace(index, QAccessible::registerAccessibleInterface(line));
        return line;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* line = dynamic_cast<const CommerceLineAccessible*>(child);
        // A line belongs to this view only when it is a commerce line whose view pointer matches;
        // anything else gives -1.
        return line && line->view() == view_ ? line->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!*alive_)
            return nullptr;
        // The point arrives in screen coordinates and is mapped into the view, and blocks are
        // tested in order, so where block rectangles overlap the first match wins.
        const QPoint local = view_->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < view_->blockCount(); ++i)
            if (view_->blockRect(i).contains(local))
                return child(i);
        return nullptr;
    }

private:
    VelmoraCommerceMessageView* view_;
    std::shared_ptr<const bool> alive_;
    mutable std::map<int, QAccessible::Id> lines_;
};

// Only commerce views get an element from this factory; returning null lets Qt fall back to its
// other factories.
QAccessibleInterface* commerceAccessible(const QString&, QObject* object) {
    if (auto* view = qobject_cast<VelmoraCommerceMessageView*>(object))
        return makeQtChild<CommerceViewAccessible>(view);
    return nullptr;
}

} // namespace

void installCommerceAccessibility() {
    // A function-local static runs its initialiser once, so the factory is installed a single time
    // however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(&commerceAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace velmora::detail
