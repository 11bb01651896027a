#include "ui/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <algorithm>

#include "ui/animation.h"
#include "ui/hero.h"
#include "ui/modal.h"
#include "ui/timing.h"

namespace ui {

QPointer<Navigator> navigatorKey;

Route::Route(QWidget* page, QObject* parent) : QObject(parent), m_page(page) {}

void Route::onResult(std::function<void(const QVariant&)> callback) {
    if (callback) m_callbacks.push_back(std::move(callback));
}

void Route::complete(const QVariant& result) {
    if (m_completed) return;
    m_completed = true;
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    for (auto& cb : callbacks) cb(result);
    emit completed(result);
}

struct Navigator::Running {
    QPointer<QVariantAnimation> animation;
    QPointer<QWidget> incoming;
    QPointer<QWidget> outgoing;
    Transition transition = Transition::None;
    std::vector<QPointer<QWidget>> doomed;
    // Shared elements flying between the two pages, and the elements of the
    // upper page hidden meanwhile.
    std::vector<QPointer<HeroFlight>> flights;
    std::vector<QPointer<QWidget>> veiled;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Navigator"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    if (parent) setGeometry(parent->rect());
    qApp->installEventFilter(this);
    // While a modal layer is open, Tab and clicks cannot move the focus to
    // the page beneath it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        ModalLayer* modal = topModal();
        if (!modal || !now || m_dying) return;
        if (now == modal || modal->isAncestorOf(now)) return;
        if (now == this || isAncestorOf(now)) modal->focusInside();
    });
}

Navigator::~Navigator() {
    // Children (pages, layers) are deleted after this body, when the members
    // are already gone: they must not call back.
    m_dying = true;
    // A modal layer deleted with the children moves the focus: the focus
    // watcher must not run once the members it reads are gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    for (Route* r : m_routes) {
        if (QWidget* p = r->page()) disconnect(p, nullptr, this, nullptr);
    }
    if (m_running) {
        if (m_running->animation) m_running->animation->stop();
        delete m_running;
        m_running = nullptr;
    }
    // Pages are children and go with the navigator; their routes complete
    // with nothing so that no pusher waits for ever.
    for (Route* r : m_routes) r->complete(QVariant());
}

Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<const Navigator*>(w)) return const_cast<Navigator*>(nav);
    }
    return navigatorKey.data();
}

Route* Navigator::routeOf(const QWidget* page) const {
    for (Route* r : m_routes) {
        if (r->page() == page) return r;
    }
    return nullptr;
}

Route* Navigator::addRoute(QWidget* page) {
    Q_ASSERT(page);
    auto* route = new Route(page, this);
    page->setParent(this);
    page->setGeometry(rect());
    m_routes.push_back(route);
    // A page deleted by its own code leaves the stack as if popped.
    connect(page, &QObject::destroyed, this, [this, route] {
        auto it = std::find(m_routes.begin(), m_routes.end(), route);
        if (it == m_routes.end()) return;
        const bool wasTop = route == m_routes.back();
        m_routes.erase(it);
        route->complete(QVariant());
        emit routeRemoved(route);
        route->deleteLater();
        if (wasTop && !m_routes.empty()) {
            m_routes.back()->page()->show();
            restack();
            focusTop();
            emit topChanged(m_routes.back());
        }
    });
    return route;
}

void Navigator::removeRoute(Route* route, const QVariant& result,
                            std::vector<QPointer<QWidget>>& doomed) {
    auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (it == m_routes.end()) return;
    m_routes.erase(it);
    if (QWidget* page = route->page()) {
        disconnect(page, &QObject::destroyed, this, nullptr);
        page->setEnabled(false);
        doomed.emplace_back(page);
    }
    route->complete(result);
    emit routeRemoved(route);
    route->deleteLater();
}

Route* Navigator::push(QWidget* page, Transition transition) {
    finishTransition();
    rememberFocus();
    const bool first = m_routes.empty();
    QWidget* beneath = first ? nullptr : m_routes.back()->page();
    Route* route = addRoute(page);
    route->m_transition = transition;
    animate(page, nullptr, first ? Transition::None : transition, {}, beneath);
    emit topChanged(route);
    return route;
}

Route* Navigator::pushReplacement(QWidget* page, const QVariant& result, Transition transition) {
    finishTransition();
    std::vector<QPointer<QWidget>> doomed;
    Route* old = top();
    Route* route = addRoute(page);
    route->m_transition = transition;
    QWidget* beneath = old ? old->page() : nullptr;
    if (old) removeRoute(old, result, doomed);
    animate(page, nullptr, old ? transition : Transition::None, std::move(doomed), beneath);
    emit topChanged(route);
    return route;
}

Route* Navigator::pushAndRemoveUntil(QWidget* page, const std::function<bool(const Route&)>& keep,
                                     Transition transition) {
    finishTransition();
    std::vector<QPointer<QWidget>> doomed;
    const bool hadPages = !m_routes.empty();
    while (!m_routes.empty() && !(keep && keep(*m_routes.back())))
        removeRoute(m_routes.back(), QVariant(), doomed);
    Route* route = addRoute(page);
    route->m_transition = transition;
    animate(page, nullptr, hadPages ? transition : Transition::None, std::move(doomed));
    emit topChanged(route);
    return route;
}

bool Navigator::pop(const QVariant& result) {
    if (m_routes.size() <= 1) return false;
    finishTransition();
    std::vector<QPointer<QWidget>> doomed;
    Route* old = m_routes.back();
    QWidget* outgoing = old->page();
    const Transition transition = old->m_transition;
    removeRoute(old, result, doomed);
    m_routes.back()->page()->show();
    animate(nullptr, outgoing, transition, std::move(doomed), m_routes.back()->page());
    emit topChanged(m_routes.back());
    return true;
}

bool Navigator::maybePop(const QVariant& result) {
    if (!canPop() || !top()->allowsBack()) return false;
    return pop(result);
}

void Navigator::popUntil(const std::function<bool(const Route&)>& keep) {
    if (m_routes.size() <= 1 || (keep && keep(*m_routes.back()))) return;
    finishTransition();
    std::vector<QPointer<QWidget>> doomed;
    QWidget* outgoing = m_routes.back()->page();
    const Transition transition = m_routes.back()->m_transition;
    while (m_routes.size() > 1 && !(keep && keep(*m_routes.back())))
        removeRoute(m_routes.back(), QVariant(), doomed);
    m_routes.back()->page()->show();
    animate(nullptr, outgoing, transition, std::move(doomed), m_routes.back()->page());
    emit topChanged(m_routes.back());
}

void Navigator::animate(QWidget* incoming, QWidget* outgoing, Transition transition,
                        std::vector<QPointer<QWidget>> doomed, QWidget* beneath) {
    auto* run = new Running;
    run->incoming = incoming;
    run->outgoing = outgoing;
    run->transition = transition;
    run->doomed = std::move(doomed);
    m_running = run;

    const int duration = timing::scaled(timing::kPageTransitionMs);
    const bool animated = transition != Transition::None && duration > 0;
    QWidget* moving = incoming ? incoming : outgoing;
    // The first frame already shows the starting state: an arriving page is
    // transparent or off to the side before it is shown.
    if (animated && moving && transition == Transition::Fade) {
        // The toolkit's effect, not Qt's opacity effect: at full opacity that
        // one paints the page straight onto the screen's painter, and the
        // page's cards with effects of their own are left out of the frame.
        auto* effect = new TransformEffect(moving);
        effect->setOpacity(incoming ? 0.0 : 1.0);
        moving->setGraphicsEffect(effect);
    }
    if (animated && incoming && transition == Transition::Slide) incoming->move(width(), 0);
    if (incoming) incoming->show();
    if (outgoing) outgoing->show();
    if (animated && beneath) startFlights(run, incoming ? incoming : outgoing, beneath, incoming != nullptr);
    restack();
    if (!animated) {
        settle();
        return;
    }
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(duration);
    anim->setEasingCurve(curves::standard());
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    run->animation = anim;
    connect(anim, &QVariantAnimation::valueChanged, this, [this, run](const QVariant& v) {
        if (m_running != run) return;
        const double t = v.toDouble();
        for (auto& flight : run->flights)
            if (flight) flight->setProgress(t);
        QWidget* w = run->incoming ? run->incoming.data() : run->outgoing.data();
        if (!w) return;
        const double shown = run->incoming ? t : 1.0 - t;
        if (run->transition == Transition::Fade) {
            if (auto* e = qobject_cast<TransformEffect*>(w->graphicsEffect())) e->setOpacity(shown);
        } else {
            w->move(int((1.0 - shown) * width()), 0);
        }
    });
    connect(anim, &QVariantAnimation::finished, this, [this, run] {
        if (m_running == run) settle();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    focusTop();
}

void Navigator::startFlights(Running* run, QWidget* upper, QWidget* beneath, bool pushing) {
    // A pushed page is not laid out yet: its elements count while shown; a
    // popped one's only while on screen (a header scrolled away has none).
    const QHash<QString, HeroPlace> elements = heroWidgetsIn(upper, !pushing);
    if (elements.isEmpty()) return;
    const auto rectIn = [this](const QPointer<QWidget>& widget, const QRect& rect) -> std::optional<QRectF> {
        if (!widget || rect.isEmpty()) return std::nullopt;
        return QRectF(QRect(widget->mapTo(this, rect.topLeft()), rect.size()));
    };
    for (auto it = elements.cbegin(); it != elements.cend(); ++it) {
        const std::optional<HeroPlace> source = findHero(beneath, it.key());
        if (!source) continue;
        const HeroPlace element = it.value();
        const std::optional<QRectF> sourceRect = rectIn(source->widget, source->spot.rect);
        if (!sourceRect) continue;
        const QPixmap picture = heroPicture(*source);
        if (picture.isNull()) continue;
        // The upper page's element is read anew at every step: it may still
        // be laid out (or scrolled) while it moves.
        auto elementRect = [rectIn, element] {
            QPointer<QWidget> w = element.widget;
            return rectIn(w, w ? w->rect() : QRect());
        };
        HeroFlight* flight = nullptr;
        if (pushing) {
            flight = new HeroFlight(this, it.key(), picture, *sourceRect, source->spot.radius, elementRect,
                                    element.spot.radius);
        } else {
            const std::optional<QRectF> from = elementRect();
            if (!from) continue;
            const HeroPlace landing = *source;
            flight = new HeroFlight(
                this, it.key(), picture, *from, element.spot.radius,
                [rectIn, landing] { return rectIn(landing.widget, landing.spot.rect); }, source->spot.radius);
        }
        run->flights.emplace_back(flight);
        if (veil(element.widget)) run->veiled.emplace_back(element.widget);
    }
}

HeroFlight* Navigator::heroFlight(const QString& tag) const {
    if (!m_running) return nullptr;
    for (const auto& flight : m_running->flights)
        if (flight && (tag.isEmpty() || flight->tag() == tag)) return flight;
    return nullptr;
}

void Navigator::finishTransition() {
    if (m_running) settle();
}

void Navigator::settle() {
    Running* run = m_running;
    m_running = nullptr;
    if (run) {
        if (run->animation) {
            run->animation->disconnect(this);
            run->animation->stop();
        }
        for (QWidget* w : {run->incoming.data(), run->outgoing.data()}) {
            if (!w) continue;
            w->setGraphicsEffect(nullptr);
            w->move(0, 0);
        }
        // The real elements take over from their flying pictures.
        for (auto& w : run->veiled) unveil(w);
        for (auto& flight : run->flights) delete flight.data();
        for (auto& page : run->doomed) {
            if (page) {
                page->hide();
                page->deleteLater();
            }
        }
        delete run;
    }
    // Only the top page stays shown: the others are neither painted nor given input.
    for (size_t i = 0; i + 1 < m_routes.size(); ++i) {
        if (QWidget* p = m_routes[i]->page()) p->hide();
    }
    if (Route* t = top()) {
        if (QWidget* p = t->page()) {
            p->setGeometry(rect());
            p->show();
        }
    }
    restack();
    focusTop();
}

void Navigator::restack() {
    for (Route* r : m_routes) {
        if (QWidget* p = r->page()) p->raise();
    }
    // A page being popped leaves on top of the page it uncovers.
    if (m_running && m_running->outgoing) m_running->outgoing->raise();
    if (m_running)
        for (auto& flight : m_running->flights)
            if (flight) flight->raise();
    for (auto& o : m_overlays) {
        if (o) o->raise();
    }
    for (auto& m : m_modals) {
        if (m) m->raise();
    }
    if (m_topmost) m_topmost->raise();
}

void Navigator::focusTop() {
    if (m_dying) return;
    if (ModalLayer* modal = topModal()) {
        modal->focusInside();
        return;
    }
    Route* t = top();
    if (!t || !t->page()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (t->page() == focus || t->page()->isAncestorOf(focus))) return;
    if (focus && insideOverlay(focus)) return;
    QWidget* last = t->m_lastFocus;
    if (last && t->page()->isAncestorOf(last) && last->isVisible() && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    t->page()->setFocus(Qt::OtherFocusReason);
}

void Navigator::rememberFocus() {
    Route* t = top();
    QWidget* focus = QApplication::focusWidget();
    if (t && t->page() && focus && t->page()->isAncestorOf(focus)) t->m_lastFocus = focus;
}

void Navigator::insertOverlay(QWidget* entry) {
    if (!entry) return;
    QWidget* focus = QApplication::focusWidget();
    m_overlayOpeners.push_back({entry, focus && focus != entry ? focus : nullptr});
    entry->setParent(this);
    entry->setGeometry(rect());
    m_overlays.emplace_back(entry);
    entry->show();
    restack();
}

void Navigator::removeOverlay(QWidget* entry) {
    auto it = std::find(m_overlays.begin(), m_overlays.end(), entry);
    if (it == m_overlays.end()) return;
    m_overlays.erase(it);
    // What had the focus when the entry came gets it back, where it still
    // shows and nothing modal covers it; otherwise the top page's focus.
    QPointer<QWidget> opener;
    for (auto o = m_overlayOpeners.begin(); o != m_overlayOpeners.end();) {
        if (o->entry == entry) opener = o->opener;
        o = (!o->entry || o->entry == entry) ? m_overlayOpeners.erase(o) : o + 1;
    }
    const bool focusInside = entry->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == entry;
    if (focusInside && opener && !entry->isAncestorOf(opener) && !topModal() && opener->isVisible() &&
        opener->isEnabled() && isAncestorOf(opener))
        opener->setFocus(Qt::OtherFocusReason);
    entry->hide();
    entry->deleteLater();
    focusTop();
}

std::vector<QWidget*> Navigator::overlays() const {
    std::vector<QWidget*> out;
    for (auto& o : m_overlays) {
        if (o) out.push_back(o);
    }
    return out;
}

void Navigator::addModal(ModalLayer* layer) {
    m_modals.erase(std::remove(m_modals.begin(), m_modals.end(), nullptr), m_modals.end());
    layer->setParent(this);
    layer->setGeometry(rect());
    m_modals.emplace_back(layer);
    layer->show();
    restack();
}

void Navigator::removeModal(ModalLayer* layer) {
    if (m_dying) return;
    const bool wasOpen = std::find(m_modals.begin(), m_modals.end(), layer) != m_modals.end();
    m_modals.erase(std::remove_if(m_modals.begin(), m_modals.end(),
                                  [layer](const QPointer<ModalLayer>& m) { return !m || m == layer; }),
                   m_modals.end());
    if (!wasOpen) return;
    // The focus goes back to the control that opened the layer, where it
    // still shows above what is left open (another layer, the top page or
    // an overlay entry); otherwise as after any other change of the top.
    QWidget* opener = layer->opener();
    if (opener && opener != layer && !layer->isAncestorOf(opener) && opener->isVisible() && opener->isEnabled()) {
        ModalLayer* below = topModal();
        const bool reachable = below ? (below == opener || below->isAncestorOf(opener)) : isAncestorOf(opener);
        if (reachable) {
            opener->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    focusTop();
}

ModalLayer* Navigator::topModal() const {
    for (auto it = m_modals.rbegin(); it != m_modals.rend(); ++it) {
        if (*it && !(*it)->isClosing()) return *it;
    }
    return nullptr;
}

void Navigator::setTopmost(QWidget* widget) {
    m_topmost = widget;
    restack();
}

bool Navigator::handleBack() {
    if (ModalLayer* modal = topModal()) {
        modal->backRequested();
        return true;  // an open modal layer always takes the back action
    }
    return maybePop();
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (Route* r : m_routes) {
        if (QWidget* p = r->page()) p->resize(size());
    }
    for (auto& o : m_overlays) {
        if (o) o->setGeometry(rect());
    }
    for (auto& m : m_modals) {
        if (m) m->setGeometry(rect());
    }
}

bool Navigator::isBackTrigger(QEvent* event) const {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return false;
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) return true;
        if (key->key() == Qt::Key_Back) return true;
        return key->key() == Qt::Key_Left && mods == Qt::AltModifier;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        return static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    return false;
}

bool Navigator::insideOverlay(const QWidget* widget) const {
    for (auto& o : m_overlays) {
        if (o && (o == widget || o->isAncestorOf(widget))) return true;
    }
    return false;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !isVisible() || !isBackTrigger(event)) return false;
    // An unhandled event travels up to the parents and passes here again:
    // only its first receiver decides (a key left unhandled inside an
    // overlay entry must not pop the page when it reaches the navigator).
    const auto* input = static_cast<QInputEvent*>(event);
    if (event == m_lastBackEvent && input->timestamp() == m_lastBackStamp) return false;
    m_lastBackEvent = event;
    m_lastBackStamp = input->timestamp();
    // The events of this navigator's window only: its pages, or the window
    // itself when nothing in it has the focus.
    if (!(w == this || isAncestorOf(w) || (w == window() && w->isWindow()))) return false;
    if (insideOverlay(w) && !topModal()) return false;
    return handleBack();
}

}  // namespace ui
