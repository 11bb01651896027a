/*
 * Gives item views an accessibility tree in which each model row under the root index is a list
 * item that can be named, focused and pressed. setItemActivation() stores the press callback as a
 * named child object of the view, and a factory installed once builds ItemListAccessible only for
 * views that carry that object. ItemListAccessible makes one ItemAccessible per row on demand,
 * registers it and remembers its id by row, and deletes them all when rows are inserted, removed,
 * moved, reset or laid out again. A press runs the callback later from the event loop.
 */
#include "ui/item_accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <utility>

namespace ui {
namespace {

// The object name is how activationOf() finds the callback among the view's children.
const char* const kActivationName = "_ui_item_activation";

// The callback, kept by the view as a child object.
class Activation : public QObject {
public:
    // Parented to the view, so the callback is destroyed together with the view.
    Activation(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate)
        : QObject(view), run(std::move(activate)) {
        setObjectName(QLatin1String(kActivationName));
    }
    std::function<void(const QModelIndex&)> run;
};

// Looks only at direct children carrying that name; a null view gives null.
Activation* activationOf(const QAbstractItemView* view) {
    return view ? view->findChild<Activation*>(QLatin1String(kActivationName), Qt::FindDirectChildrenOnly) : nullptr;
}

class ItemAccessible;

// The view: a list whose children are its model's rows (column 0), then its
// scroll bars' holders, as Qt lists them. Item interfaces live until the
// rows change; then they go and new ones are made when asked for.
class ItemListAccessible : public QAccessibleWidget {
public:
    explicit ItemListAccessible(QAbstractItemView* view);
    // Disconnects the model first, so a later model signal cannot reach forgetItems() on a
    // destroyed object.
    ~ItemListAccessible() override {
        for (const auto& c : m_watch) QObject::disconnect(c);
        forgetItems();
    }

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    // Counts rows under the view's root index; with no model there are none.
    int rows() const {
        QAbstractItemModel* model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }
    QAccessibleInterface* item(int row) const;
    void forgetItems();

private:
    QWidgetList bars() const;
    // Mutable because the const item() fills it; holds the ids returned by
    // registerAccessibleInterface, keyed by row.
    mutable QHash<int, QAccessible::Id> m_items;
    QList<QMetaObject::Connection> m_watch;
    // A QPointer, so a destroyed model reads as null and watch() connects to the next one.
    QPointer<QAbstractItemModel> m_model;
    void watch(QAbstractItemModel* model);
};

class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Stores only the view and the row; the model index is rebuilt from them on each call.
    ItemAccessible(QAbstractItemView* view, int row) : m_view(view), m_row(row) {}

    // Invalid once the view or its model is gone, or once the row lies past the current row count.
    bool isValid() const override { return m_view && m_view->model() && m_row < rows(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
        // Uses AccessibleTextRole and falls back to the display text when that role is empty.
        case QAccessible::Name: {
            const QString text = index().data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? index().data(Qt::DisplayRole).toString() : text;
        }
        case QAccessible::Description: return index().data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        // visualRect is in viewport coordinates; moving its top-left corner to global coordinates
        // gives the screen rectangle.
        const QRect r = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.focusable = true;
        st.selectable = true;
        // The current index counts as selected; it counts as focused only while the view itself
        // has focus.
        const bool current = m_view->currentIndex() == index();
        st.focused = current && m_view->hasFocus();
        st.selected = current;
        // A hidden view, or an item scrolled out of the viewport, is reported as invisible and
        // offscreen.
        if (!m_view->isVisible() || !m_view->viewport()->rect().intersects(m_view->visualRect(index()))) {
            st.invisible = true;
            st.offscreen = true;
        }
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        if (!isValid()) return;
        // A persistent index follows its row if rows move before the queued call runs, and turns
        // invalid if the row is removed.
        const QPersistentModelIndex at(index());
        if (action == setFocusAction()) {
            m_view->setCurrentIndex(at);
            m_view->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (action != pressAction()) return;
        // From the event loop, as a button's click: the callback may close
        // the page that holds the view, and the caller still holds this.
        QPointer<QAbstractItemView> view(m_view);
        QMetaObject::invokeMethod(
            view.data(),
            [view, at] {
                if (!view || !at.isValid()) return;
                // The callback is looked up when the call runs, so the one set last through
                // setItemActivation() is used.
                if (Activation* a = activationOf(view); a && a->run) a->run(at);
            },
            Qt::QueuedConnection);
    }

    int row() const { return m_row; }

private:
    // Assumes a model is present; the public callers check isValid() first.
    int rows() const { return m_view->model()->rowCount(m_view->rootIndex()); }
    QModelIndex index() const { return m_view->model()->index(m_row, 0, m_view->rootIndex()); }

    QPointer<QAbstractItemView> m_view;
    int m_row;
};

ItemListAccessible::ItemListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {
    watch(view->model());
}

void ItemListAccessible::watch(QAbstractItemModel* model) {
    // Setting the same model again keeps its connections; a different model drops the old ones.
    if (model == m_model) return;
    for (const auto& c : m_watch) QObject::disconnect(c);
    m_watch.clear();
    m_model = model;
    if (!model) return;
    // Rows that move or go make the interfaces of their rows wrong: all go.
    const auto forget = [this] { forgetItems(); };
    for (const auto& signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        m_watch << QObject::connect(model, signal, model, forget);
    m_watch << QObject::connect(model, &QAbstractItemModel::rowsMoved, model, forget);
    m_watch << QObject::connect(model, &QAbstractItemModel::modelReset, model, forget);
    m_watch << QObject::connect(model, &QAbstractItemModel::layoutChanged, model, forget);
}

void ItemListAccessible::forgetItems() {
    const auto items = std::exchange(m_items, {});
    for (QAccessible::Id id : items) QAccessible::deleteAccessibleInterface(id);
}

// Reports the visible scroll bars' parent widgets, leaving out any bar placed directly on the
// viewport.
QWidgetList ItemListAccessible::bars() const {
    QWidgetList out;
    for (QScrollBar* bar : {view()->horizontalScrollBar(), view()->verticalScrollBar()})
        if (bar && bar->isVisible() && bar->parentWidget() && bar->parentWidget() != view()->viewport())
            out << bar->parentWidget();
    return out;
}

// Rows come first, then the bar holders. Example: 10 rows and a visible vertical bar give 11
// children, and child(10) is the bar's holder.
int ItemListAccessible::childCount() const { return rows() + int(bars().size()); }

QAccessibleInterface* ItemListAccessible::item(int row) const {
    // Re-checking the model here picks up a model set on the view after this interface was made.
    const_cast<ItemListAccessible*>(this)->watch(view()->model());
    if (row < 0 || row >= rows()) return nullptr;
    if (const auto it = m_items.constFind(row); it != m_items.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
    auto* made = new ItemAccessible(view(), row);
    // Registering hands the interface to Qt's registry; forgetItems() deletes it by this id.
    m_items.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface* ItemListAccessible::child(int index) const {
    const int n = rows();
    if (index >= 0 && index < n) return item(index);
    const QWidgetList b = bars();
    const int at = index - n;
    return at >= 0 && at < b.size() ? QAccessible::queryAccessibleInterface(b.at(at)) : nullptr;
}

int ItemListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    if (const auto* item = dynamic_cast<const ItemAccessible*>(child)) {
        const int row = item->row();
        // An item interface counts as this list's child only when the id stored for its row is its
        // own.
        return m_items.value(row) == QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)) ? row : -1;
    }
    // Any other child is looked up among the bar holders, which are numbered after the rows.
    const qsizetype at = bars().indexOf(qobject_cast<QWidget*>(child->object()));
    return at < 0 ? -1 : rows() + int(at);
}

QAccessibleInterface* ItemListAccessible::focusChild() const {
    // No focused child unless the view itself has focus.
    if (!view()->hasFocus()) return nullptr;
    const QModelIndex current = view()->currentIndex();
    return current.isValid() ? item(current.row()) : nullptr;
}

QAccessibleInterface* ItemListAccessible::childAt(int x, int y) const {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex at = view()->indexAt(local);
    // A point on a row gives that row's item; anything else, such as a scroll bar, goes to the
    // widget's default lookup.
    if (at.isValid()) return item(at.row());
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface* itemViewFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    // Views without an activation callback get null here, so Qt's own interfaces serve them.
    if (!view || !activationOf(view)) return nullptr;
    return new ItemListAccessible(view);
}

}  // namespace

void setItemActivation(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate) {
    // The static initializer installs the factory once, on the first call in the process.
    static const bool installed = [] {
        QAccessible::installFactory(itemViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // A second call for the same view only replaces the callback.
    if (Activation* a = activationOf(view)) {
        a->run = std::move(activate);
        return;
    }
    new Activation(view, std::move(activate));
    // An interface made before (Qt's) goes; the next query makes this one.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(view);
        existing && !dynamic_cast<ItemListAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

bool hasItemActivation(const QAbstractItemView* view) { return activationOf(view) != nullptr; }

}  // namespace ui
