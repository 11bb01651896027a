#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

// The application's one page stack, inside the main window.
//
//   auto* nav = new ui::Navigator(root);           // fills `root`
//   ui::navigatorKey = nav;                         // the process-wide pointer
//   nav->push(new SplashScreen);                    // the first page
//
//   ui::Route* r = ui::Navigator::of(this)->push(new DetailsScreen(movie));
//   r->onResult([self = QPointer(this)](const QVariant& v) { if (self) ...; });
//   ui::Navigator::of(this)->pop(QVariant(true));    // hands `true` back
//   nav->pushReplacement(new HomeScreen);            // the splash leaves
//   nav->pushAndRemoveUntil(new HomeScreen, nullptr); // clear, then push
//
// Only the top page is shown and gets input; pages below stay alive (hidden).
// Escape, Alt+Left and the mouse back button pop the top page unless a modal
// layer (dialog, sheet) is open, which they close instead, or the top route's
// pop guard refuses. Popped and removed pages are deleted.
//
// Top overlay layer: widgets that stay above every page, also pages pushed
// later, and always cover the whole navigator (the live TV full-screen player):
//
//   nav->insertOverlay(fullScreenPlayer);   // the navigator owns it now
//   nav->removeOverlay(fullScreenPlayer);   // deletes it
//
// Key and mouse events inside an overlay entry are left to it: back keys there
// do not pop pages. Removing an entry that has the focus gives the focus back
// to the control that had it when the entry was inserted, where that still
// shows (the tab that brought a full-screen player, say).
namespace ui {

class HeroFlight;
class ModalLayer;
class Navigator;

// Fade and Slide take 250 ms; a popped page leaves the way it came. Pages
// holding a video or web view are better pushed with Slide or None: a fade
// draws the page through a graphics effect, which such views do not support.
// With Fade or Slide, the shared elements of the two pages fly between them
// (ui/hero.h) over the same time and curve; None moves nothing.
enum class Transition { Fade, Slide, None };

class Route : public QObject {
    Q_OBJECT
public:
    QWidget* page() const { return m_page; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Back keys (and maybePop) pop this route only while `guard` returns true.
    // An explicit pop() from code is not guarded.
    void setPopGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    bool allowsBack() const { return !m_guard || m_guard(); }

    // Runs once when the route leaves the stack, with the value given to
    // pop() (or to pushReplacement() when it was replaced); a route removed by
    // pushAndRemoveUntil() or popUntil() hands back an invalid QVariant.
    void onResult(std::function<void(const QVariant&)> callback);
    bool isActive() const { return !m_completed; }

signals:
    void completed(const QVariant& result);

private:
    friend class Navigator;
    explicit Route(QWidget* page, QObject* parent);
    void complete(const QVariant& result);

    QPointer<QWidget> m_page;
    // What had the keyboard in this page when another page covered it; it
    // gets it back when the page is uncovered.
    QPointer<QWidget> m_lastFocus;
    QString m_name;
    Transition m_transition = Transition::Fade;
    std::function<bool()> m_guard;
    std::vector<std::function<void(const QVariant&)>> m_callbacks;
    bool m_completed = false;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator holding `widget` (its nearest ancestor), else navigatorKey.
    static Navigator* of(const QWidget* widget);

    Route* push(QWidget* page, Transition transition = Transition::Fade);
    // Pushes `page` and removes the current top route, which completes with `result`.
    Route* pushReplacement(QWidget* page, const QVariant& result = {},
                           Transition transition = Transition::Fade);
    // Removes routes from the top while `keep` returns false for them (all of
    // them when `keep` is empty), then pushes `page`.
    Route* pushAndRemoveUntil(QWidget* page, const std::function<bool(const Route&)>& keep,
                              Transition transition = Transition::Fade);
    // Pops the top route with `result`. The first page is never popped: false.
    bool pop(const QVariant& result = {});
    // Like pop(), but only when the top route's guard allows it.
    bool maybePop(const QVariant& result = {});
    // Pops routes until `keep` returns true for the top one.
    void popUntil(const std::function<bool(const Route&)>& keep);
    bool canPop() const { return m_routes.size() > 1; }

    int depth() const { return int(m_routes.size()); }
    Route* top() const { return m_routes.empty() ? nullptr : m_routes.back(); }
    std::vector<Route*> routes() const { return m_routes; }
    Route* routeOf(const QWidget* page) const;

    // What a back key does: closes the top modal layer when one is open (if it
    // may be dismissed), otherwise maybePop(). True when something was closed.
    bool handleBack();

    void insertOverlay(QWidget* entry);
    void removeOverlay(QWidget* entry);
    std::vector<QWidget*> overlays() const;

    // Modal layers register here (ModalLayer does it itself).
    void addModal(ModalLayer* layer);
    void removeModal(ModalLayer* layer);
    ModalLayer* topModal() const;
    // The widget kept above everything else (the snack bar host).
    void setTopmost(QWidget* widget);

    // Ends a running page transition at once.
    void finishTransition();
    // A shared element flying in the running transition (the one of `tag`,
    // or any when `tag` is empty); none when nothing flies.
    HeroFlight* heroFlight(const QString& tag = {}) const;

signals:
    void topChanged(ui::Route* top);
    void routeRemoved(ui::Route* route);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Route* addRoute(QWidget* page);
    void removeRoute(Route* route, const QVariant& result, std::vector<QPointer<QWidget>>& doomed);
    struct Running;
    // `beneath`: the page the moving one covers or uncovers (its shared
    // elements fly to or from those of the moving page).
    void animate(QWidget* incoming, QWidget* outgoing, Transition transition,
                 std::vector<QPointer<QWidget>> doomed, QWidget* beneath = nullptr);
    void startFlights(Running* run, QWidget* upper, QWidget* beneath, bool pushing);
    void settle();
    void restack();
    void rememberFocus();
    void focusTop();
    bool isBackTrigger(QEvent* event) const;
    bool insideOverlay(const QWidget* widget) const;

    std::vector<Route*> m_routes;
    std::vector<QPointer<QWidget>> m_overlays;
    // What had the focus when each overlay entry was inserted.
    struct OverlayOpener {
        QPointer<QWidget> entry;
        QPointer<QWidget> opener;
    };
    std::vector<OverlayOpener> m_overlayOpeners;
    std::vector<QPointer<ModalLayer>> m_modals;
    QPointer<QWidget> m_topmost;

    Running* m_running = nullptr;
    bool m_dying = false;
    const QEvent* m_lastBackEvent = nullptr;
    quint64 m_lastBackStamp = 0;
};

// The process-wide navigator. The application root sets it.
extern QPointer<Navigator> navigatorKey;

}  // namespace ui
