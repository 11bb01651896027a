#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

namespace ui {
namespace {

const char* const kRoleProperty = "_ui_accessible_role";

const char* const kChoiceProperty = "_ui_choice_role";

// A checkable button read as a page tab (selected) or a radio button (checked).
class ChoiceAccessible : public QAccessibleWidget {
public:
    ChoiceAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text t) const override {
        QString out = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && out.isEmpty()) out = button()->text();
        return out;
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        if (role() == QAccessible::PageTab) {
            st.selectable = true;
            st.selected = button()->isChecked();
        } else {
            st.checkable = true;
            st.checked = button()->isChecked();
        }
        return st;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && button()->isEnabled()) button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* choiceFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button) return nullptr;
    const QVariant role = button->property(kChoiceProperty);
    if (!role.isValid()) return nullptr;
    return new ChoiceAccessible(button, QAccessible::Role(role.toInt()));
}

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList children = shownChildren();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object()) return -1;
        return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList shownChildren() const {
        QWidgetList out;
        auto* area = qobject_cast<QAbstractScrollArea*>(widget());
        if (!area) return out;
        if (QWidget* viewport = area->viewport()) out << viewport;
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) out << bar->parentWidget();
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible()) out << corner;
        return out;
    }
};

// Asked once for each class of the object's chain, the most derived first:
// taking only these two names leaves item views and text editors to their
// own interfaces, which are found at their own class before this one.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) return nullptr;
    if (!qobject_cast<QAbstractScrollArea*>(object)) return nullptr;
    return new ScrollAreaAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void installScrollAreaAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (an event of the widget's construction while
    // a reader listens) has the plain role: it goes, and the next query
    // makes one with the role. Asking makes that one at once when there was none.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && existing->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

bool hasAccessibleRole(const QWidget* widget) { return widget->property(kRoleProperty).isValid(); }

void markHeading(QLabel* label) {
    label->setAccessibleName(spokenText(label->text()));
    if (!hasAccessibleRole(label)) setAccessibleRole(label, QAccessible::Heading);
}

void setChoiceRole(QAbstractButton* button, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(choiceFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (button->property(kChoiceProperty).isValid()) {
        button->setProperty(kChoiceProperty, int(role));
        return;
    }
    button->setProperty(kChoiceProperty, int(role));
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(button); existing && existing->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    if (role == QAccessible::PageTab) {
        // Qt reports the change of the checked state; a tab tells its selected state.
        QObject::connect(button, &QAbstractButton::toggled, button, [button] {
            if (!QAccessible::isActive()) return;
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(button, changed);
            QAccessible::updateAccessibility(&event);
        });
    }
}

namespace {

// The object name Qt's accessible interfaces skip in their child lists.
const QLatin1String kHiddenName("qt_rubberband");
const char* const kAnnouncerName = "ui_announcer";

bool isDecoration(char32_t cp) {
    return (cp >= 0xE000 && cp <= 0xF8FF)       // icon-font glyphs (private use)
           || (cp >= 0x1F000 && cp <= 0x1FAFF)  // emoji and pictographs
           || (cp >= 0x2600 && cp <= 0x27BF)    // symbols and dingbats
           || (cp >= 0x2B00 && cp <= 0x2BFF)    // stars, arrows
           || (cp >= 0x2300 && cp <= 0x23FF)    // watches, hourglasses
           || cp == 0xFE0F || cp == 0xFE0E || cp == 0x200D || cp == 0x20E3;  // emoji joiners and styles
}

// A transparent speck of the window whose showing readers announce.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget* window) : QWidget(window) {
        setObjectName(QLatin1String(kAnnouncerName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        setAccessibleRole(this, QAccessible::Notification);
    }

    // A reader reads the notification's name after the event that shows
    // it, so of two texts given in one turn of the event loop it would say
    // only the last. Texts of different senders (a page shown, and what it
    // starts to play) are said together, in the order given; a sender's
    // new text replaces its own earlier one.
    QString textFor(const QWidget* sender, const QString& text) {
        if (m_turn.isEmpty()) QTimer::singleShot(0, this, [this] { m_turn.clear(); });
        m_turn.removeIf([sender](const auto& said) { return said.first == sender; });
        m_turn.append({sender, text});
        QStringList texts;
        for (const auto& said : std::as_const(m_turn))
            if (!texts.contains(said.second)) texts << said.second;
        return texts.join(QStringLiteral(". "));
    }

private:
    QList<QPair<const QWidget*, QString>> m_turn;
};

const char* const kReadingOrderProperty = "_ui_reading_order";

const char* const kReadingOrderFirstName = "_ui_reading_order_first";

// The parts read first, kept by the root.
struct ReadingOrderFirst : QObject {
    explicit ReadingOrderFirst(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kReadingOrderFirstName)); }
    QList<QPointer<QWidget>> parts;
};

ReadingOrderFirst* readingOrderFirstOf(const QWidget* root) {
    return static_cast<ReadingOrderFirst*>(
        root->findChild<QObject*>(QLatin1String(kReadingOrderFirstName), Qt::FindDirectChildrenOnly));
}

void collectStops(QWidget* w, QWidget* root, QList<QWidget*>& out, QSet<QWidget*>& seen);

void collectLayout(QLayout* layout, QWidget* root, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            collectStops(w, root, out, seen);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, root, out, seen);
    }
}

void collectStops(QWidget* w, QWidget* root, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    if (!w || seen.contains(w) || (w != root && (w->isWindow() || w->isHidden()))) return;
    seen.insert(w);
    // A scroll area is a holder (see installFocusRules), whatever its policy.
    if (w != root && (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QScrollArea*>(w)) {
        out << w;
        return;
    }
    if (QLayout* layout = w->layout()) collectLayout(layout, root, out, seen);
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child)) collectStops(cw, root, out, seen);
}

void putReadingOrder(QWidget* root) {
    const QList<QWidget*> stops = readingOrder(root);
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

// The pages that keep a reading order.
QList<QPointer<QWidget>>& readingOrderRoots() {
    static QList<QPointer<QWidget>> roots;
    return roots;
}

// Every shown page of `window` that keeps a reading order gets it: the focus
// may come into one from outside it (a tab bar beside it), and parts built
// since then must already be in their place.
void putReadingOrders(QWidget* window) {
    QList<QPointer<QWidget>>& roots = readingOrderRoots();
    roots.removeAll(nullptr);
    for (const QPointer<QWidget>& root : std::as_const(roots))
        if (root->window() == window && root->isVisible()) putReadingOrder(root);
}

void announceCurrentItem(QAbstractItemView* view) {
    if (!view->hasFocus() || !view->currentIndex().isValid()) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* item = iface ? iface->focusChild() : nullptr;
    if (!item || item == iface) return;
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

// A button or a label that shows decorative emoji beside its words ("⚠️
// Queja") and has no name of its own is named by the words alone.
void nameWithoutDecorations(QWidget* widget) {
    if (!widget || !widget->accessibleName().isEmpty()) return;
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget); label && label->textFormat() == Qt::PlainText)
        text = label->text();
    if (text.isEmpty()) return;
    const QString spoken = spokenText(text);
    if (spoken != text && !spoken.isEmpty()) widget->setAccessibleName(spoken);
}

class FocusRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
            if (auto* area = qobject_cast<QScrollArea*>(watched)) area->setFocusPolicy(Qt::NoFocus);
            // An unnamed stack of pages is a mere holder: not a "layered
            // pane" that readers name each time the focus enters it.
            if (auto* stack = qobject_cast<QStackedWidget*>(watched);
                stack && stack->accessibleName().isEmpty() && !hasAccessibleRole(stack))
                setAccessibleRole(stack, QAccessible::Client);
            nameWithoutDecorations(qobject_cast<QWidget*>(watched));
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) break;
            // Once per press: the event climbs the parents through here.
            if (key == m_lastTab && key->timestamp() == m_lastTabStamp) break;
            m_lastTab = key;
            m_lastTabStamp = key->timestamp();
            if (QWidget* focus = QApplication::focusWidget()) putReadingOrders(focus->window());
            break;
        }
        case QEvent::FocusIn: {
            // A field given the focus by Tab selects its text at once, which
            // Qt tells assistive technology before it tells the focus: the
            // reader then takes the field as already said. The field gets
            // the focus as from any other cause, and selects its text right
            // after, once the focus has been told.
            auto* edit = qobject_cast<QLineEdit*>(watched);
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (edit && !m_refocusing &&
                (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
                m_refocusing = true;
                QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
                QCoreApplication::sendEvent(edit, &plain);
                m_refocusing = false;
                if (edit->inputMask().isEmpty()) {
                    QPointer<QLineEdit> field(edit);
                    QTimer::singleShot(0, edit, [field] {
                        if (field && field->hasFocus() && !field->hasSelectedText()) field->selectAll();
                    });
                }
                return true;
            }
            // Qt tells the view's focus after its current item's: a reader
            // then names the list and never the item the keys act on. Once
            // the focus has settled, the current item is told again.
            if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && QAccessible::isActive())
                QTimer::singleShot(0, view, [view] { announceCurrentItem(view); });
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    const QKeyEvent* m_lastTab = nullptr;
    quint64 m_lastTabStamp = 0;
    bool m_refocusing = false;
};

}  // namespace

void hideFromAccessibility(QWidget* widget) {
    if (widget) widget->setObjectName(kHiddenName);
}

bool isHiddenFromAccessibility(const QWidget* widget) { return widget && widget->objectName() == kHiddenName; }

QString spokenText(const QString& text) {
    const QList<uint> points = text.toUcs4();
    if (std::none_of(points.cbegin(), points.cend(), [](uint cp) { return isDecoration(cp); })) return text;
    // Only what the decorations leave behind changes: the blanks around a
    // removed emoji fold into one; line breaks and the rest stay.
    QString out;
    out.reserve(text.size());
    for (const uint cp : points) {
        if (isDecoration(cp)) continue;
        if (cp == ' ' && out.endsWith(QLatin1Char(' '))) continue;
        const char32_t c = cp;
        out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

void announce(QWidget* context, const QString& text) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) return;
    auto* announcer = static_cast<Announcer*>(
        window->findChild<QWidget*>(QLatin1String(kAnnouncerName), Qt::FindDirectChildrenOnly));
    if (!announcer) announcer = new Announcer(window);
    announcer->setAccessibleName(announcer->textFor(context, text));
    announcer->raise();
    // Readers speak a notification when it shows: hidden and shown again,
    // the same text is said again.
    announcer->hide();
    announcer->show();
}

QString lastAnnouncement(const QWidget* context) {
    const QWidget* window = context ? context->window() : nullptr;
    if (!window) return {};
    const QWidget* announcer = window->findChild<QWidget*>(QLatin1String(kAnnouncerName), Qt::FindDirectChildrenOnly);
    return announcer ? announcer->accessibleName() : QString();
}

void setReadingOrder(QWidget* root, const QList<QWidget*>& first) {
    if (!root->property(kReadingOrderProperty).toBool()) readingOrderRoots() << root;
    root->setProperty(kReadingOrderProperty, true);
    ReadingOrderFirst* holder = readingOrderFirstOf(root);
    if (!holder) holder = new ReadingOrderFirst(root);
    holder->parts.clear();
    for (QWidget* w : first) holder->parts << w;
}

QList<QWidget*> readingOrder(QWidget* root) {
    QList<QWidget*> out;
    QSet<QWidget*> seen;
    seen.insert(root);
    if (ReadingOrderFirst* holder = readingOrderFirstOf(root))
        for (const QPointer<QWidget>& part : holder->parts)
            if (part) collectStops(part, root, out, seen);
    if (QLayout* layout = root->layout()) collectLayout(layout, root, out, seen);
    for (QObject* child : root->children())
        if (auto* cw = qobject_cast<QWidget*>(child)) collectStops(cw, root, out, seen);
    return out;
}

void installFocusRules() {
    static FocusRules* rules = [] {
        auto* r = new FocusRules(qApp);
        qApp->installEventFilter(r);
        return r;
    }();
    Q_UNUSED(rules);
}

QAction* addFieldIcon(QLineEdit* edit, const QIcon& icon, QLineEdit::ActionPosition position) {
    QAction* action = edit->addAction(icon, position);
    // The field draws the action as a tool button of its own.
    for (QToolButton* button : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction() != action) continue;
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setFocusPolicy(Qt::NoFocus);
        setAccessibleRole(button, QAccessible::Graphic);
    }
    return action;
}

}  // namespace ui
