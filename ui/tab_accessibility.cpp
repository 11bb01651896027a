/*
 * Gives every QTabBar an accessible tree in which each tab is its own page tab that reports
 * whether it is selected. tabBarFactory builds a TabBarAccessible for a bar. That interface
 * creates a TabAccessible for a tab only when that tab is first asked for, registers it with
 * QAccessible, and keeps its id by tab index. The bar's currentChanged signal drives the selection
 * events. The TabFocus filter sends a focus event for the current tab whenever a bar gains focus.
 * installTabBarAccessibility installs the factory and the filter once.
 */
#include "ui/tab_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTabBar>

namespace ui {
namespace {

// Prefers the tab's explicit accessible name and falls back to its visible text with the mnemonic
// marks taken out.
QString tabName(const QTabBar* bar, int index) {
    QString name = bar->accessibleTabName(index);
    if (name.isEmpty()) {
        // Without the mnemonic marks ("&&" is a plain "&").
        name = bar->tabText(index);
        name.replace(QLatin1String("&&"), QStringLiteral("\u0001")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
    }
    return name;
}

// One tab of a bar: not an object of its own, so the bar's interface owns it.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index is fixed for the life of the interface, so after tabs are inserted or removed it
    // describes whatever tab now sits at that position.
    TabAccessible(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    // Only the action interface is exposed, which is what lets an assistive tool call doAction()
    // to press the tab.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // A tab is not a QObject, so there is no object behind it; parent() leads back to the bar's
    // interface instead.
    QObject* object() const override { return nullptr; }
    // Becomes false once the bar is destroyed, because the QPointer then reads null, or once the
    // bar has fewer tabs than m_index + 1.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool current = m_index == m_bar->currentIndex();
        s.focusable = true;
        s.selectable = true;
        s.selected = current;
        // A tab counts as focused only while it is current and the bar itself has keyboard focus.
        s.focused = current && m_bar->hasFocus();
        s.disabled = !m_bar->isTabEnabled(m_index);
        s.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        return s;
    }
    // tabRect() is in the bar's own coordinates, so it is mapped to global screen coordinates;
    // childAt() maps the other way.
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text t) const override {
        // The tool tip repeats the label: only the name is said.
        return isValid() && t == QAccessible::Name ? tabName(m_bar, m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override { return {pressAction()}; }
    // setCurrentIndex() emits currentChanged when the index really changes, and that signal
    // reaches selectionMoved(), which announces the change.
    void doAction(const QString& action) override {
        if (isValid() && action == pressAction()) m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {
        // The lambda captures this and uses the bar only as its context object, so the connection
        // is cut in the destructor; otherwise a signal arriving after this interface is gone would
        // call into freed memory.
        m_changed = QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int index) { selectionMoved(index); });
        m_current = bar->currentIndex();
    }
    ~TabBarAccessible() override {
        QObject::disconnect(m_changed);
        // The tab interfaces were handed to QAccessible by registration, so they are deleted
        // through their ids here.
        for (QAccessible::Id id : std::as_const(m_tabs)) QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }

    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= bar()->count()) return nullptr;
        // A cached id that no longer resolves to an interface is not reused; a fresh tab is
        // created and its id overwrites the stale entry.
        if (const auto it = m_tabs.constFind(index); it != m_tabs.cend())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
        auto* tab = new TabAccessible(bar(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    // Searches only the tabs created so far; a tab that has never been asked for yields -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // x and y arrive in global coordinates, and tabAt() returns -1 when the point is on no
        // tab.
        const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        // The list itself has the bar's own name, if any (never a tab's).
        return t == QAccessible::Name ? bar()->accessibleName() : QAccessibleWidget::text(t);
    }

private:
    // With no assistive technology active, only the index is tracked, so no tab interfaces are
    // created. Otherwise the old tab and the new tab each get a "selected" state-change event: a
    // move from 0 to 2 signals tabs 0 and 2. child() returns null for -1, which skips the first
    // move.
    void selectionMoved(int index) {
        if (!QAccessible::isActive()) {
            m_current = index;
            return;
        }
        QAccessible::State selected;
        selected.selected = true;
        for (int i : {m_current, index}) {
            if (QAccessibleInterface* tab = child(i)) {
                QAccessibleStateChangeEvent event(tab, selected);
                QAccessible::updateAccessibility(&event);
            }
        }
        m_current = index;
    }

    // Mutable because the const child() fills this cache.
    mutable QHash<int, QAccessible::Id> m_tabs;
    QMetaObject::Connection m_changed;
    int m_current = -1;
};

// Returns null for any other class name or for a non-widget object, which leaves that object to
// other factories.
QAccessibleInterface* tabBarFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QTabBar") && object && object->isWidgetType())
        return new TabBarAccessible(static_cast<QTabBar*>(object));
    return nullptr;
}

// The bar taking the focus says its current tab (Qt says only the list).
class TabFocus : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the whole application, so it watches every object; it returns false so the
    // focus event is still delivered normally.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            if (auto* bar = qobject_cast<QTabBar*>(watched); bar && bar->currentIndex() >= 0) {
                if (QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar)) {
                    // child() creates and registers the tab interface if it does not exist yet.
                    if (QAccessibleInterface* tab = list->child(bar->currentIndex())) {
                        QAccessibleEvent focus(tab, QAccessible::Focus);
                        QAccessible::updateAccessibility(&focus);
                    }
                }
            }
        }
        return false;
    }
};

}  // namespace

// The static initializer runs only on the first call, so repeated calls add no second factory or
// filter. The filter is parented to qApp, which must already exist.
void installTabBarAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(tabBarFactory);
        qApp->installEventFilter(new TabFocus(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace ui
