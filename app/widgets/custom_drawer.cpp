/*
 * Builds the app's side menu and the layer that slides it in from the left. The header shows
 * either the logo or the active profile's pulsing avatar, name and e-mail. Below it is a scrolling
 * list of entries. `redraw` rebuilds all of this at construction and on every `changed` signal of
 * the auth provider, and refills three lists kept in step by label: entries, their widgets and
 * their actions. An entry's action emits `closeRequested`, which `DrawerLayer` turns into
 * `close()`, then pushes its page on the navigator. Actions hold `QPointer` guards so they never
 * touch a drawer that has been deleted.
 */
#include "app/widgets/custom_drawer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/app_root.h"
#include "app/providers/auth_provider.h"
#include "app/navigation/routes.h"
#include "app/utils/avatar_url.h"
#include "app/widgets/account_widgets.h"
#include "app/widgets/help_widgets.h"
#include "app/widgets/tutorial_dialog.h"
#include "ui/accessibility.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/timing.h"

using namespace ui::palette;

// Which page opened a menu, and when the menus go (debug; off by default).
Q_LOGGING_CATEGORY(lcMenu, "reelvane.menu", QtInfoMsg)

namespace {

constexpr int kAvatarSize = 72;  // radius 36

// The panel's own surface: black at 95 %.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), black(0xF2));
    }
};

// The header's black ground and its bottom border.
class HeaderGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // A 0.5-px pen centred at `height() - 0.25` covers `height() - 0.5` to `height()`, so the
        // hairline stays inside the widget's bottom edge.
        p.setPen(QPen(white(kWhite10), 0.5));
        p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
    }
};

}  // namespace

// ------------------------------------------------------------------ header

AnimatedDrawerHeader::AnimatedDrawerHeader(const std::optional<QJsonObject>& profile, const QString& email,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("drawerHeader"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new HeaderGround(this);
    outer->addWidget(ground);
    auto* v = new QVBoxLayout(ground);
    v->setContentsMargins(16, 36, 16, 20);
    v->setSpacing(0);
    // Centred by row: the name and the address take the whole width.
    v->setAlignment(Qt::AlignVCenter);

    // Without an active profile the header returns early with only the logo and the name.
    // `_avatarHolder`, `_avatar`, `_personIcon` and `_controller` all stay null, so `avatar()` is
    // null and both `shows…` queries are false.
    if (!profile) {
        auto* logo = new ui::NetworkImage(ground);
        logo->setObjectName(QStringLiteral("drawerLogo"));
        logo->setFixedSize(52, 52);
        logo->setFit(ui::ImageFit::Contain);
        logo->setLoadingView(ui::LoadingView::Color, Qt::transparent);
        logo->setErrorView(ui::ErrorView::Grey, QString(), Qt::transparent, Qt::transparent);
        logo->setUrl(QStringLiteral("assets/logo.png"));
        v->addWidget(logo, 0, Qt::AlignHCenter);
        v->addSpacing(8);
        auto* name = ui::label(QStringLiteral("Reelvane"), ground, 18, QFont::Bold, Qt::white);
        QFont f = name->font();
        // Absolute spacing adds 1.5 px between letters, whatever the font size.
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        name->setFont(f);
        name->setAlignment(Qt::AlignCenter);
        v->addWidget(name);
        return;
    }

    // Room for the avatar at its largest.
    const int room = int(kAvatarSize * kPulseTo) + 2;
    auto* tap = new Tappable(ground);
    tap->setObjectName(QStringLiteral("drawerAvatar"));
    tap->setAccessibleName(QStringLiteral("Editar perfil"));
    // `room` is `int(72 * 1.2) + 2` = 88, so the tap target holds the circle at the peak of its
    // pulse without clipping.
    tap->setFixedSize(room, room);
    _avatarHolder = tap;
    auto* circle = new helpwidgets::Box(tap, kAvatarSize / 2.0, grey900());
    // The circle ignores the mouse so presses fall through to the `Tappable` beneath it.
    circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 72-px circle is centred in the 88-px holder at offset (88 - 72) / 2 = 8 on both axes.
    circle->setGeometry((room - kAvatarSize) / 2, (room - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    const QJsonValue avatarValue = profile->value(QStringLiteral("avatar_url"));
    auto* fill = new QVBoxLayout(circle);
    fill->setContentsMargins(0, 0, 0, 0);
    // Only a missing or null `avatar_url` gives the person icon. Any other value goes through
    // `toString()`, which is empty for a non-string value, and then to `getAvatarUrl`.
    if (avatarValue.isUndefined() || avatarValue.isNull()) {
        auto* icon = ui::iconLabel(QStringLiteral("person"), 36, white(kWhite54), circle);
        icon->setAlignment(Qt::AlignCenter);
        fill->addWidget(icon);
        _personIcon = icon;
    } else {
        _avatar = new ui::NetworkImage(circle);
        _avatar->setObjectName(QStringLiteral("drawerAvatarImage"));
        _avatar->setCircle(true);
        _avatar->setLoadingView(ui::LoadingView::Color, grey900());
        _avatar->setErrorView(ui::ErrorView::Grey, QString(), Qt::transparent, grey900());
        _avatar->setUrl(getAvatarUrl(avatarValue.toString()));
        fill->addWidget(_avatar);
    }
    ui::AnimOptions pulse;
    pulse.durationMs = kPulseMs;
    pulse.curve = ui::curves::easeInOut();
    pulse.repeatReverse = true;
    // The scale runs from 1.0 to 1.2 over `kPulseMs` and reverses on each repeat. `_controller` is
    // a `QPointer`, so `controller()` reads null once the animation is gone.
    _controller = ui::animateEffect(circle, ui::EffectKind::Scale, 1.0, kPulseTo, pulse);
    // The tap is re-emitted as `avatarTapped`; `CustomDrawer::redraw` decides what it opens.
    connect(tap, &Tappable::tapped, this, &AnimatedDrawerHeader::avatarTapped);
    v->addWidget(tap, 0, Qt::AlignHCenter);
    v->addSpacing(10);

    // "Mi Perfil" stands only for a missing name; an empty one shows as it is.
    const QJsonValue nombreValue = profile->value(QStringLiteral("nombre"));
    // A present but non-string `nombre` converts to an empty name rather than to the fallback.
    const QString nombre = nombreValue.isUndefined() || nombreValue.isNull() ? QStringLiteral("Mi Perfil")
                                                                              : nombreValue.toString();
    // Elided labels cut long names and addresses to the header's width instead of widening the
    // panel.
    auto* name = ui::elidedLabel(nombre, ground, 16, QFont::Bold, Qt::white);
    name->setObjectName(QStringLiteral("drawerName"));
    name->setAlignment(Qt::AlignCenter);
    v->addWidget(name);
    auto* mail = ui::elidedLabel(email, ground, 12, QFont::Normal, white(kWhite54));
    mail->setObjectName(QStringLiteral("drawerEmail"));
    mail->setAlignment(Qt::AlignCenter);
    v->addWidget(mail);
}

// Empty both without a profile and when the person icon is shown, since `_avatar` is only created
// for an avatar value.
QString AnimatedDrawerHeader::avatarUrl() const { return _avatar ? _avatar->url() : QString(); }

// -------------------------------------------------------------------- menu

CustomDrawer::CustomDrawer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CustomDrawer"));
    // Read as the dialog "Menú" when the focus enters it.
    ui::setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(QStringLiteral("Menú"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new Panel(this);
    outer->addWidget(panel);
    _column = new QVBoxLayout(panel);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Every auth change rebuilds the menu through `redraw`. Without an app instance the menu is
    // built once, as for a signed-out user.
    if (MyApp* root = MyApp::instance())
        connect(&root->authProvider(), &AuthProvider::changed, this, &CustomDrawer::redraw);
    redraw();
}

DrawerLayer* CustomDrawer::open(QWidget* page) {
    // A second press while the menu is open (a double click, or a press
    // queued while the program was busy) keeps the one menu: a second one
    // beneath would stay open after an entry closes the first.
    if (ui::Navigator* nav = ui::Navigator::of(page))
        if (auto* shown = qobject_cast<DrawerLayer*>(nav->topModal())) {
            // Returning the shown layer lets callers treat a repeated open the same as a fresh
            // one.
            qCDebug(lcMenu) << "menu kept open for" << page;
            return shown;
        }
    qCDebug(lcMenu) << "menu opened for" << page << (page && page->isVisible() ? "(shown)" : "(covered)");
    // Opening gives the focus to the menu's first entry; closing gives it
    // back to the control that opened it.
    auto* layer = new DrawerLayer(page, new CustomDrawer);
    // `open()` starts the slide-in; the layer's constructor has already made itself the drawer's
    // parent.
    layer->open();
    return layer;
}

// Labels come back in the order `_buildDrawerItem` registered them, which is their top-to-bottom
// order.
QStringList CustomDrawer::entryLabels() const {
    QStringList out;
    for (const Entry& e : _entries) out << e.label;
    return out;
}

// The first widget whose label matches wins; an unknown label gives null.
QWidget* CustomDrawer::entryWidget(const QString& label) const {
    for (const auto& [l, w] : _entryWidgets)
        if (l == label) return w;
    return nullptr;
}

// Runs the same action a tap would, so the menu closes before the page opens. An unknown label
// does nothing.
void CustomDrawer::activate(const QString& label) {
    for (const auto& [l, action] : _actions)
        if (l == label) {
            action();
            return;
        }
}

void CustomDrawer::closeThen(std::function<void()> open) {
    // The signal is delivered synchronously to the layer's `close()`, so closing starts before
    // `open` runs. An empty `open` only closes.
    emit closeRequested();
    if (open) open();
}

// Takes ownership of `page`. It uses the drawer's own navigator, else the global `navigatorKey`;
// with neither, the page is deleted so it is not leaked.
void CustomDrawer::pushPage(QWidget* page) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) nav = ui::navigatorKey;
    if (!nav) {
        delete page;
        return;
    }
    // Slide: some of the pages hold a video surface or a web view.
    nav->push(page, ui::Transition::Slide);
}

void CustomDrawer::redraw() {
    // Every item is taken out of the column. Widgets are deleted with `deleteLater`, so they stay
    // valid until control returns to the event loop.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // These lists are appended to by `_buildDrawerItem`; clearing them keeps a rebuild from
    // doubling every label.
    _entries.clear();
    _entryWidgets.clear();
    _actions.clear();

    MyApp* root = MyApp::instance();
    AuthProvider* auth = root ? &root->authProvider() : nullptr;
    // Without an app or provider, both `user` and `profile` are empty: the header shows the logo
    // and the account entry offers sign-in.
    const std::optional<backend::User> user = auth ? auth->user() : std::nullopt;
    const std::optional<QJsonObject> profile = auth ? auth->activeProfile() : std::nullopt;

    _header = new AnimatedDrawerHeader(profile, user ? user->email : QString(), this);
    // The profile is read again at tap time, so the editor gets the profile active then, not the
    // one captured when the menu was built.
    connect(_header, &AnimatedDrawerHeader::avatarTapped, this, [this] {
        MyApp* r = MyApp::instance();
        const std::optional<QJsonObject> active = r ? r->authProvider().activeProfile() : std::nullopt;
        closeThen([this, active] { pushPage(routes::profileEdit(active)); });
    });
    // The header keeps its size; the entries below it scroll when the
    // window is too short for them.
    _header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _column->addWidget(_header);
    auto* entries = new QWidget;
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    _entriesArea = ui::makeScrollArea(entries, this);
    _entriesArea->setObjectName(QStringLiteral("drawerEntries"));
    // Stretch factor 1 gives the scroll area all the height left under the fixed-size header.
    _column->addWidget(_entriesArea, 1);

    // Each action below checks `self` before use, because a queued tap can outlive the drawer.
    QPointer<CustomDrawer> self(this);
    // Turns a page-building function into an entry action. The action closes the menu, then builds
    // the page at that moment, so each tap pushes a fresh page.
    auto push = [self](QWidget* (*build)()) {
        return [self, build] {
            if (!self) return;
            self->closeThen([self, build] {
                if (self) self->pushPage(build());
            });
        };
    };
    list->addWidget(_buildDrawerItem(kRedAccent, QStringLiteral("live_tv"), push(&routes::liveTvPage),
                                     QStringLiteral("TV en Vivo (512 Canales)")));
    list->addWidget(_buildDrawerItem(kRedAccent, QStringLiteral("movie_filter"), push(&routes::favorites),
                                     QStringLiteral("Mi Cine Personal")));
    list->addWidget(_buildDrawerItem(kBlueAccent, QStringLiteral("download_done"), push(&routes::downloads),
                                     QStringLiteral("Mis Descargas")));
    list->addWidget(_buildDrawerItem(
        kAmber, QStringLiteral("tips_and_updates"),
        [self] {
            if (!self) return;
            // The navigator is looked up while the drawer still exists and captured as a guarded
            // pointer. The dialog is shown only if that navigator is still alive.
            QPointer<ui::Navigator> nav = ui::Navigator::of(self);
            self->closeThen([nav] {
                if (nav) TutorialDialog::show(nav);
            });
        },
        QStringLiteral("Guía de Bienvenida")));
    list->addWidget(_buildDrawerItem(kGreenAccent, QStringLiteral("ondemand_video"), push(&routes::tutorials),
                                     QStringLiteral("Vídeo Tutoriales")));
    // Decided at the tap, by who is signed in then.
    auto account = [self] {
        if (!self) return;
        self->closeThen([self] {
            if (!self) return;
            MyApp* r = MyApp::instance();
            const bool signedIn = r && r->authProvider().user().has_value();
            self->pushPage(signedIn ? routes::profileSelection() : routes::auth());
        });
    };
    // The label and icon follow the user at build time. The action itself re-checks sign-in when
    // tapped, through `account`.
    if (user) {
        list->addWidget(_buildDrawerItem(kPurpleAccent, QStringLiteral("switch_account"), account,
                                         QStringLiteral("Cambiar Perfil / Cuenta")));
    } else {
        list->addWidget(_buildDrawerItem(kPurpleAccent, QStringLiteral("login"), account,
                                         QStringLiteral("Iniciar Sesión / Registro")));
    }
    // Shown only with both a user and an active profile. Unlike the avatar tap, it opens the
    // editor with no profile (`std::nullopt`).
    if (user && profile) {
        list->addWidget(_buildDrawerItem(
            kAmber, QStringLiteral("manage_accounts"),
            [self] {
                if (!self) return;
                self->closeThen([self] {
                    if (self) self->pushPage(routes::profileEdit(std::nullopt));
                });
            },
            QStringLiteral("Configurar Perfil")));
    }
    // When the entries fit, the stretch pushes the divider and the support entry to the bottom of
    // the list.
    list->addStretch(1);
    auto* divider = new QWidget(entries);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, white(kWhite10));
    divider->setPalette(pal);
    // The 1-px divider is purely visual, so screen readers skip it.
    ui::hideFromAccessibility(divider);
    list->addWidget(divider);
    list->addWidget(_buildDrawerItem(kBlueAccent, QStringLiteral("support_agent"), push(&routes::helpSupport),
                                     QStringLiteral("Soporte & Ayuda")));
    list->addSpacing(12);
}

// Builds one entry inside a 16/4-margin holder: a tappable rounded box tinted with the accent at 5
// %, a 42-px accent circle at 15 %, a wrapping label and a chevron. It registers the entry in
// `_entries`, `_entryWidgets` and `_actions` in that same order.
QWidget* CustomDrawer::_buildDrawerItem(QRgb accent, const QString& icon, std::function<void()> action,
                                        const QString& label) {
    auto* holder = new QWidget(this);
    auto* margin = new QVBoxLayout(holder);
    margin->setContentsMargins(16, 4, 16, 4);
    auto [item, box] = helpwidgets::tappableBox(QStringLiteral("drawerItem"), label, 16, withOpacity(accent, 0.05),
                                                Qt::transparent, holder);
    margin->addWidget(item);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(14);
    // A radius of 21 on a fixed 42 × 42 box makes a full circle.
    auto* circle = new helpwidgets::Box(box, 21, withOpacity(accent, 0.15));
    circle->setFixedSize(42, 42);
    auto* cl = new QVBoxLayout(circle);
    cl->setContentsMargins(10, 10, 10, 10);
    cl->addWidget(ui::iconLabel(icon, 22, color(accent), circle), 0, Qt::AlignCenter);
    row->addWidget(circle);
    auto* text = ui::label(label, box, 15, QFont::DemiBold, Qt::white);
    text->setWordWrap(true);
    // A minimum width of 1 plus `Expanding` lets a long label wrap within the 304-px panel instead
    // of forcing it wider.
    text->setMinimumWidth(1);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    row->addWidget(ui::iconLabel(QStringLiteral("chevron_right"), 18, white(kWhite24), box));
    // `action` is copied into the lambda, so the tap stays valid after this function returns.
    connect(item, &Tappable::tapped, this, [action] { action(); });
    _entries.append({label, icon, accent});
    _entryWidgets.append({label, item});
    _actions.append({label, action});
    return holder;
}

// ------------------------------------------------------------------- layer

DrawerLayer::DrawerLayer(QWidget* context, CustomDrawer* drawer) : ui::ModalLayer(context), _drawer(drawer) {
    setObjectName(QStringLiteral("DrawerLayer"));
    // Reparenting ties the drawer's lifetime to the layer.
    _drawer->setParent(this);
    // This is the only link from `closeThen` to the layer: each entry action closes the menu
    // through it.
    connect(_drawer, &CustomDrawer::closeRequested, this, [this] { close(); });
    connect(this, &ui::ModalLayer::closed, this, [] { qCDebug(lcMenu) << "menu closed"; });
}

QRect DrawerLayer::panelRect() const { return _drawer->geometry(); }

void DrawerLayer::layoutPanel() {
    // The panel is 304 px wide, or the layer's width when the window is narrower.
    const int w = qMin(CustomDrawer::kWidth, width());
    // `x = -w * (1 - progress)`: with w = 304, progress 0 gives x = -304 (fully off-screen), 0.5
    // gives -152, and 1 gives 0 (flush with the left edge).
    _drawer->setGeometry(int(-w * (1.0 - progress())), 0, w, height());
}

void DrawerLayer::setProgress(double p) {
    // The base class stores the progress first; `layoutPanel` then reads it through `progress()`,
    // so the panel moves on every animation step.
    ui::ModalLayer::setProgress(p);
    layoutPanel();
}

// The slide duration is the sheet-slide time passed through the app's timing scale.
int DrawerLayer::animationMs() const { return ui::timing::scaled(ui::timing::kSheetSlideMs); }
