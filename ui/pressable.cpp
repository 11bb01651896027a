#include "ui/pressable.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "ui/accessibility.h"

namespace ui {
namespace {

bool isPressable(const QWidget* widget) { return widget && dynamic_cast<const Pressable*>(widget); }

bool withinPressable(const QWidget* widget) {
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        if (isPressable(widget)) return true;
    return false;
}

// The tap target `widget` is, or lies in.
QWidget* enclosingPressable(QWidget* widget) {
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        if (isPressable(widget)) return widget;
    return nullptr;
}

QString nameOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// A part that only repeats what its tap target says: a button the target
// wraps as its look (one that takes no focus, named as the target), or a
// plain part named as the target (a poster cell's title line). A reader
// hears the target's name once; the part would say it a second time as an
// object of its own. Labels stay: they are the text that shows.
// A tap target wrapped by another (a focus frame around a download button,
// named as it) is the same control: it goes with what it holds, which its
// name already says.
bool repeatsItsTarget(QWidget* part, QWidget* target) {
    if (!target || part == target || (part->focusPolicy() & Qt::TabFocus)) return false;
    if (qobject_cast<QLabel*>(part)) return false;
    const QString name = spokenText(nameOf(part));
    if (name.isEmpty() || name != spokenText(nameOf(target))) return false;
    if (isPressable(part)) return true;
    for (QObject* object : part->children())
        if (auto* w = qobject_cast<QWidget*>(object); w && !w->isWindow() && !isHiddenFromAccessibility(w)) return false;
    return true;
}

// Blank, or only icon-font glyphs (the private use area), which readers
// read as nothing.
bool readsAsNothing(const QString& text) {
    for (const QChar ch : text)
        if (!ch.isSpace() && (ch.unicode() < 0xE000 || ch.unicode() > 0xF8FF)) return false;
    return true;
}

// Whether a part of a tap target is worth an object of its own: a control,
// something with a name or a description, something with a value (a
// progress bar), or a holder of such a part. Pictures, rings, backgrounds
// and icon glyphs are the target's looks, which its name already says.
bool carriesMeaning(QWidget* widget, QWidget* target) {
    if (repeatsItsTarget(widget, target)) return false;
    if (isPressable(widget) || qobject_cast<QAbstractButton*>(widget) || (widget->focusPolicy() & Qt::TabFocus))
        return true;
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget)) {
        if (!readsAsNothing(iface->text(QAccessible::Name)) || !iface->text(QAccessible::Description).isEmpty())
            return true;
        switch (iface->role()) {
        case QAccessible::Client:
        case QAccessible::Graphic:
        case QAccessible::StaticText:
        case QAccessible::Pane:
        case QAccessible::Grouping:
        case QAccessible::Separator:
        case QAccessible::Border:
            break;
        default:
            return true;
        }
    }
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && carriesMeaning(child, target)) return true;
    }
    return false;
}

// Inside a tap target (and for the target itself) only the children that
// carry meaning are listed; elsewhere every child is, as Qt lists them.
class PartsAccessible : public QAccessibleWidget {
public:
    PartsAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Outside tap targets these are Qt's own answers, at Qt's own cost.
    int childCount() const override {
        return pruned() ? int(parts().size()) : QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        if (!pruned()) return QAccessibleWidget::child(index);
        const QList<QAccessibleInterface*> list = parts();
        return index >= 0 && index < list.size() ? list.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!pruned()) return QAccessibleWidget::indexOfChild(child);
        return int(parts().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    bool pruned() const { return withinPressable(widget()); }
    // The children that carry meaning (inside a tap target only).
    QList<QAccessibleInterface*> parts() const {
        QList<QAccessibleInterface*> out;
        QWidget* target = enclosingPressable(widget());
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (!child) continue;
            auto* part = qobject_cast<QWidget*>(child->object());
            if (part && !carriesMeaning(part, target)) continue;
            out << child;
        }
        return out;
    }
};

class PressableAccessible : public PartsAccessible {
public:
    explicit PressableAccessible(QWidget* widget) : PartsAccessible(widget, QAccessible::Button) {}

    QAccessible::Role role() const override {
        Pressable* p = pressable();
        return p && p->accessibleChoice() ? QAccessible::RadioButton : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State st = PartsAccessible::state();
        if (Pressable* p = pressable()) {
            if (const std::optional<bool> chosen = p->accessibleChoice()) {
                st.checkable = true;
                st.checked = *chosen;
            }
        }
        return st;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (Pressable* p = pressable(); p && p->hasAccessibleMenu()) names << showMenuAction();
        return names + PartsAccessible::actionNames();
    }

    // The tap runs from the event loop, as a button's animated click does:
    // it may close the page that holds the widget, and the caller still
    // uses this interface after the action returns.
    void doAction(const QString& action) override {
        const bool press = action == pressAction();
        const bool menu = action == showMenuAction();
        if (!pressable() || (!press && !menu)) {
            PartsAccessible::doAction(action);
            return;
        }
        QPointer<QWidget> target(widget());
        QMetaObject::invokeMethod(
            target.data(),
            [target, press] {
                Pressable* p = target ? dynamic_cast<Pressable*>(target.data()) : nullptr;
                if (!p) return;
                if (press)
                    p->accessiblePress();
                else if (p->hasAccessibleMenu())
                    p->accessibleMenu();
            },
            Qt::QueuedConnection);
    }

private:
    Pressable* pressable() const { return dynamic_cast<Pressable*>(widget()); }
};

QAccessibleInterface* pressableFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (isPressable(widget)) return new PressableAccessible(widget);
    return nullptr;
}

// A plain QFrame: a holder like any plain widget, or, with nothing inside, a
// divider (Qt would call either an unnamed "frame").
class FrameAccessible : public PartsAccessible {
public:
    explicit FrameAccessible(QWidget* widget) : PartsAccessible(widget, QAccessible::Client) {}
    QAccessible::Role role() const override {
        for (QObject* object : widget()->children())
            if (auto* w = qobject_cast<QWidget*>(object); w && !w->isWindow()) return QAccessible::Client;
        return QAccessible::Separator;
    }
};

// Plain widgets, the holders inside tap targets (asked at the last class of
// the chain, after every more particular interface had its turn), and plain
// frames.
QAccessibleInterface* partsFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QFrame") && object->metaObject() == &QFrame::staticMetaObject &&
        !hasAccessibleRole(widget))
        return new FrameAccessible(widget);
    if (className != QLatin1String("QWidget") || hasAccessibleRole(widget)) return nullptr;
    return new PartsAccessible(widget, QAccessible::Client);
}

}  // namespace

void notifyAccessibleChoice(QWidget* widget) {
    if (!widget || !QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void installPressableAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(partsFactory);
        QAccessible::installFactory(pressableFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace ui
