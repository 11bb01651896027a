/*
 * Builds the profile chooser: a header with the logo and a mode button, then a scrolling column
 * with a glowing title, a centred flow of tiles and a sign-out button, all over a dark red
 * gradient. rebuildTiles recreates the tiles from the auth provider's profile list, and runs again
 * each time that provider reports a change. applyMode carries the managing flag into the texts,
 * the title tint and each ProfileTile, which then shows its overlay and wiggles. A tap either
 * opens the edit route or selects the profile and resets navigation to the home shell. The
 * _navigating flag keeps a selection and a sign-out from overlapping, and every animation is
 * skipped when its scaled duration is zero.
 */
#include "app/screens/profile_selection_screen.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/navigation/routes.h"
#include "app/utils/avatar_url.h"
#include "app/widgets/account_widgets.h"
#include "ui/animation.h"
#include "ui/flow_layout.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/timing.h"

namespace {

using namespace ui::palette;

// Once the account has this many profiles the add tile is left out: with 3 profiles the row shows
// 3 tiles plus the add tile, and with 4 it shows only the 4 profile tiles.
constexpr int kMaxProfiles = 4;
constexpr int kSquare = 110;
constexpr int kTileWidth = 120;
constexpr int kSquareTop = 10;  // room for the main profile's badge above the square
constexpr int kRadius = 24;
// Each new tile scales from 0 to 1 over 300 ms and starts 50 ms after the one before it, so the
// third tile in the row begins at 100 ms.
constexpr int kEntranceMs = 300;
constexpr int kEntranceStepMs = 50;
constexpr int kOverlayFadeMs = 200;
constexpr int kWiggleMs = 140;
// This is 0.015 of a turn, 5.4 degrees, so a managed tile swings between -5.4 and +5.4 degrees,
// taking 140 ms for each direction.
constexpr double kWiggleDegrees = 0.015 * 360.0;
constexpr int kPulseMs = 2000;
constexpr int kTintMs = 300;

// Blends every channel, alpha included, linearly with t in 0..1: t = 0 gives a, t = 1 gives b and
// t = 0.5 the halfway colour. applyMode feeds it the title's tint strength.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A soft shadow behind a rounded square: rings of falling opacity.
void paintSoftShadow(QPainter& p, const QRectF& square, const QColor& color) {
    p.setPen(Qt::NoPen);
    // The ten rings are drawn outermost first, so the smaller, denser ones stack on top. Ring 10
    // grows 16 px and gets 0.012 of the colour's alpha; ring 1 grows 1.6 px and gets 0.12.
    const int rings = 10;
    for (int i = rings; i >= 1; --i) {
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * 0.12 * (rings - i + 1) / rings));
        p.setBrush(c);
        const double grow = i * 1.6;
        // Every ring also shifts 4 px down, so the shadow falls below the square. Its corner
        // radius grows by the same amount as the ring, which keeps the corners concentric.
        p.drawRoundedRect(square.adjusted(-grow, -grow + 4, grow, grow + 4), kRadius + grow, kRadius + grow);
    }
}

// A repeating swing of a widget's effect between `from` and `to`, or none
// when durations are scaled to nothing (a zero-length animation would
// restart at once, for ever).
QVariantAnimation* startLoop(QWidget* target, ui::EffectKind kind, double from, double to, int ms) {
    if (ui::timing::scaled(ms) <= 0) return nullptr;
    return ui::animateEffect(target, kind, from, to,
                             {.durationMs = ms, .curve = ui::curves::easeInOut(), .repeatReverse = true});
}

// The managing overlay: black at 54 % with the edit icon and the amber
// outline, fading in over 200 ms.
class ManageOverlay : public QWidget {
public:
    // Clicks pass through the overlay to the ProfileTile beneath it, which is the Tappable that
    // reacts.
    explicit ManageOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setOpacity(double o) {
        m_opacity = o;
        update();
    }
    // A running fade is stopped first, so two animations never fight over the opacity. Hiding is
    // instant; only showing animates, starting from the current opacity and always ending at 1.
    void fadeTo(bool shown) {
        if (m_fade) m_fade->stop();
        const int ms = ui::timing::scaled(kOverlayFadeMs);
        if (!shown || ms <= 0) {
            setOpacity(shown ? 1.0 : 0.0);
            return;
        }
        // The animation deletes itself when it finishes. m_fade is a QPointer, so it then reads
        // null and the stop above is skipped.
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(ms);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOpacity(v.toDouble()); });
        m_fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override {
        // A fully hidden overlay paints nothing, so the avatar is left untouched outside managing
        // mode.
        if (m_opacity <= 0.0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        // The rectangle is inset by half the 3 px outline width, because the stroke is centred on
        // the path and would otherwise be clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(black(kWhite54));
        p.drawRoundedRect(r, kRadius, kRadius);
        ui::paintIcon(p, QRectF(rect()), QStringLiteral("edit"), 32, Qt::white);
        p.setPen(QPen(color(kAmber), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, kRadius, kRadius);
    }

private:
    double m_opacity = 0.0;
    QPointer<QVariantAnimation> m_fade;
};

// Common part of the two tiles: 120 wide, with the name under the square.
class Tile : public Tappable {
public:
    // The tile is 120 × 156: 10 px above the square for the badge, the 110 px square, a 12 px gap
    // and the 24 px name row.
    explicit Tile(QWidget* parent) : Tappable(parent) { setFixedSize(kTileWidth, kSquareTop + kSquare + 12 + 24); }
    // The square is centred horizontally at (120 − 110) / 2 = 5, so it spans x 5..115.
    QRect squareRect() const { return QRect((kTileWidth - kSquare) / 2, kSquareTop, kSquare, kSquare); }

protected:
    // The name is cut with an ellipsis to the 120 px tile width and passes clicks through to the
    // tile. The "name" object name lets the label be found later.
    QLabel* addName(const QString& text, qreal size, int weight, const QColor& c) {
        auto* name = ui::label(QString(), this, size, weight, c);
        name->setObjectName(QStringLiteral("name"));
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        name->setGeometry(0, kSquareTop + kSquare + 12, kTileWidth, 24);
        name->setText(name->fontMetrics().elidedText(text, Qt::ElideRight, kTileWidth));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        return name;
    }
};

class ProfileTile : public Tile {
public:
    // isMain is true only for the first profile in the provider's list. A missing or non-string
    // "nombre" falls back to "Perfil", and a non-string "avatar_url" hands getAvatarUrl an empty
    // string. The image shows a grey box while loading and a grey box with the person icon on
    // error.
    ProfileTile(const QJsonObject& profile, bool isMain, QWidget* parent) : Tile(parent), m_profile(profile) {
        setObjectName(QStringLiteral("profileTile"));
        const QJsonValue nombre = profile.value(QStringLiteral("nombre"));
        const QString name = nombre.isString() ? nombre.toString() : QStringLiteral("Perfil");
        setAccessibleName(name);
        const QJsonValue avatar = profile.value(QStringLiteral("avatar_url"));
        m_image = new ui::NetworkImage(this);
        m_image->setObjectName(QStringLiteral("avatar"));
        m_image->setGeometry(squareRect());
        m_image->setRadius(kRadius);
        m_image->setLoadingView(ui::LoadingView::Grey, QColor(0x21, 0x21, 0x21));
        m_image->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("person"), white(kWhite54),
                              QColor(0x21, 0x21, 0x21));
        m_image->setUrl(getAvatarUrl(avatar.isString() ? avatar.toString() : QString()));
        // The image ignores the mouse, so a tap on the avatar reaches the tile.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overlay = new ManageOverlay(this);
        m_overlay->setGeometry(squareRect());
        if (isMain) {
            m_badge = ui::label(QStringLiteral("PRINCIPAL"), this, 8, QFont::Black, color(kGrey));
            m_badge->setObjectName(QStringLiteral("mainBadge"));
            QFont f = m_badge->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            m_badge->setFont(f);
            m_badge->setStyleSheet(QStringLiteral("background: #212121; border: 1px solid #757575;"
                                                  " border-radius: 6px; padding: 2px 6px;"));
            m_badge->adjustSize();
            // The badge is centred on the tile with its top at y = 2, 8 px above the square.
            // raise() keeps it above the image and the overlay, which were created before it.
            m_badge->move((kTileWidth - m_badge->width()) / 2, kSquareTop - 8);
            m_badge->raise();
        }
        addName(name, 15, QFont::Bold, Qt::white);
    }

    const QJsonObject& profile() const { return m_profile; }
    bool isManaging() const { return m_managing; }
    bool hasMainBadge() const { return m_badge != nullptr; }

    // An unchanged flag returns at once, so applyMode and rebuildTiles don't restart the fade and
    // wiggle on tiles already in that state. An old wiggle is torn down and the rotation reset to
    // 0, so the tile never stays tilted. A new wiggle starts only when managing, and startLoop may
    // return nullptr when animations are scaled away.
    void setManaging(bool managing) {
        if (managing == m_managing) return;
        m_managing = managing;
        m_overlay->fadeTo(managing);
        if (m_wiggle) {
            m_wiggle->stop();
            m_wiggle->deleteLater();
            m_wiggle = nullptr;
            ui::TransformEffect::of(this)->setRotation(0.0);
        }
        if (managing) m_wiggle = startLoop(this, ui::EffectKind::Rotation, -kWiggleDegrees, kWiggleDegrees, kWiggleMs);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow turns amber at 60 % while managing and is near-black otherwise.
        paintSoftShadow(p, QRectF(squareRect()), m_managing ? withOpacity(kAmber, 0.6) : black(0xCC));
    }

private:
    QJsonObject m_profile;
    ui::NetworkImage* m_image;
    ManageOverlay* m_overlay;
    QLabel* m_badge = nullptr;
    bool m_managing = false;
    QPointer<QVariantAnimation> m_wiggle;
};

// The add tile's square: faint fill, faint outline and the plus sign.
class AddSquare : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle is inset 1 px, half the 2 px outline, so the stroke stays inside the
        // square.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(white(kWhite24), 2));
        p.setBrush(white(kWhite10));
        p.drawRoundedRect(r, kRadius, kRadius);
        ui::paintIcon(p, QRectF(rect()), QStringLiteral("add"), 44, white(kWhite70));
    }
};

class AddTile : public Tile {
public:
    explicit AddTile(QWidget* parent) : Tile(parent) {
        setObjectName(QStringLiteral("addTile"));
        setAccessibleName(QStringLiteral("Agregar Perfil"));
        auto* square = new AddSquare(this);
        square->setGeometry(squareRect());
        square->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The plus square pulses between 97 % and 103 % of its size, 2 s each way.
        startLoop(square, ui::EffectKind::Scale, 0.97, 1.03, kPulseMs);
        addName(QStringLiteral("Agregar Perfil"), 14, QFont::Medium, white(kWhite54));
    }
};

}  // namespace

ProfileSelectionScreen::ProfileSelectionScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProfileSelectionScreen"));
    setAccessibleName(QStringLiteral("¿Quién está viendo?"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    auto* logo = new ui::NetworkImage(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(105, 35);
    logo->setFit(ui::ImageFit::Contain);
    logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logo->setLoadingView(ui::LoadingView::Color, Qt::transparent);
    logo->setErrorView(ui::ErrorView::Grey, QString(), Qt::transparent, Qt::transparent);
    logo->setUrl(QStringLiteral("assets/logo.png"));
    top->addWidget(logo);
    top->addStretch();
    _modeButton = new QPushButton(this);
    _modeButton->setObjectName(QStringLiteral("modeButton"));
    _modeButton->setCursor(Qt::PointingHandCursor);
    _modeButton->setFont(ui::textFont(14, QFont::DemiBold));
    top->addWidget(_modeButton);
    outer->addLayout(top);

    QWidget* content = addScrollPage(outer, this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(0);
    column->addStretch();

    _title = ui::label(QString(), content, 32, QFont::Bold, Qt::white);
    _title->setObjectName(QStringLiteral("title"));
    QFont titleFont = _title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    _title->setFont(titleFont);
    _title->setAlignment(Qt::AlignHCenter);
    _titleGlow = new QGraphicsDropShadowEffect(_title);
    _titleGlow->setBlurRadius(15);
    _titleGlow->setOffset(0, 0);
    _title->setGraphicsEffect(_titleGlow);
    column->addWidget(_title);
    column->addSpacing(10);
    _subtitle = ui::label(QString(), content, 14, QFont::Normal, white(kWhite54));
    _subtitle->setObjectName(QStringLiteral("subtitle"));
    _subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(_subtitle);
    column->addSpacing(48);

    _tileArea = new QWidget(content);
    _tileArea->setObjectName(QStringLiteral("tiles"));
    _flow = new ui::FlowLayout(_tileArea, 24, 32);
    _flow->setCentered(true);
    _flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_tileArea);
    column->addSpacing(64);

    _logoutButton = ui::makeButton(QStringLiteral("Cerrar Sesión"), ui::ButtonStyle::Outlined, content);
    _logoutButton->setObjectName(QStringLiteral("logout"));
    _logoutButton->setAccessibleName(QStringLiteral("Cerrar Sesión"));
    _logoutButton->setIcon(QIcon(ui::iconPixmap(QStringLiteral("logout"), 18, Qt::white, devicePixelRatioF())));
    column->addWidget(_logoutButton, 0, Qt::AlignHCenter);
    column->addStretch();

    // The mode button only flips the flag; setManaging and applyMode do the rest, with animation.
    connect(_modeButton, &QPushButton::clicked, this, [this] { setManaging(!_isManaging); });
    connect(_logoutButton, &QPushButton::clicked, this, [this] { signOut(); });
    // Without a root no provider signal is connected and rebuildTiles finds no profiles, so only
    // the add tile appears.
    if (MyApp* root = MyApp::of(this))
        connect(&root->authProvider(), &AuthProvider::changed, this, [this] { rebuildTiles(); });

    // Sets the texts, icon and tint for the starting mode without animation, before any tile
    // exists. rebuildTiles then gives each new tile the same flag.
    applyMode(false);
    rebuildTiles();
}

ProfileSelectionScreen::~ProfileSelectionScreen() = default;

void ProfileSelectionScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A vertical gradient over the full height, dark red at the top and black at the bottom.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(0x2A, 0x05, 0x05));
    g.setColorAt(1.0, Qt::black);
    p.fillRect(rect(), g);
}

QList<QWidget*> ProfileSelectionScreen::tiles() const {
    QList<QWidget*> out;
    // Layout items that hold no widget are skipped, so the list has tiles only, in flow order.
    for (int i = 0; i < _flow->count(); ++i)
        if (QWidget* w = _flow->itemAt(i)->widget()) out << w;
    return out;
}

void ProfileSelectionScreen::setManaging(bool managing) {
    // A call with the current value is ignored, so the tint animation and the tile wiggles aren't
    // restarted.
    if (managing == _isManaging) return;
    _isManaging = managing;
    applyMode(true);
}

void ProfileSelectionScreen::applyMode(bool animate) {
    const bool m = _isManaging;
    _modeButton->setText(m ? QStringLiteral("Listo") : QStringLiteral("Editar"));
    _modeButton->setAccessibleName(_modeButton->text());
    const QColor fg = m ? color(kRed) : QColor(Qt::white);
    _modeButton->setIcon(QIcon(ui::iconPixmap(m ? QStringLiteral("check_circle") : QStringLiteral("edit"), 18, fg,
                                              devicePixelRatioF())));
    _modeButton->setStyleSheet(
        m ? QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 18px;"
                           " padding: 8px 16px; }")
                .arg(css(kRed), css(withOpacity(kRed, 0.15)))
          : QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid transparent;"
                           " border-radius: 18px; padding: 8px 16px; }"
                           " QPushButton:hover { background: rgba(255,255,255,26); }"));
    _title->setText(m ? QStringLiteral("Administrar Perfiles") : QStringLiteral("¿Quién está viendo?"));
    _subtitle->setText(m ? QStringLiteral("Selecciona un perfil para realizar cambios")
                         : QStringLiteral("Elige un perfil para comenzar a ver"));
    _titleGlow->setColor(m ? withOpacity(kAmber, 0.3) : withOpacity(kRed, 0.3));

    // The title's amber tint moves to its new strength over 300 ms.
    const double target = m ? 1.0 : 0.0;
    // _tint records the strength as painted, so a new animation starts where the last one stopped.
    // Leaving managing mode at strength 0.4 fades from 0.4 to 0, not from 1.
    const auto paintTint = [this](double strength) {
        _tint = strength;
        QPalette pal = _title->palette();
        pal.setColor(QPalette::WindowText, mix(Qt::white, color(kAmber), strength));
        _title->setPalette(pal);
    };
    // Stopping a DeleteWhenStopped animation also deletes it, and the QPointer then reads null.
    if (_tintAnimation) _tintAnimation->stop();
    const int ms = ui::timing::scaled(kTintMs);
    if (!animate || ms <= 0) {
        paintTint(target);
    } else {
        _tintAnimation = new QVariantAnimation(this);
        _tintAnimation->setStartValue(_tint);
        _tintAnimation->setEndValue(target);
        _tintAnimation->setDuration(ms);
        connect(_tintAnimation, &QVariantAnimation::valueChanged, this,
                [paintTint](const QVariant& v) { paintTint(v.toDouble()); });
        _tintAnimation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Only a ProfileTile reacts to the managing flag; the add tile stays as it is.
    for (QWidget* w : tiles())
        if (auto* tile = dynamic_cast<ProfileTile*>(w)) tile->setManaging(m);
}

// Every call rebuilds all tiles from scratch. The old widgets go through deleteLater rather than
// delete, so none of them is destroyed while one of its own events is still being handled.
void ProfileSelectionScreen::rebuildTiles() {
    MyApp* root = MyApp::of(this);
    const QList<ProfileRecord> profiles = root ? root->authProvider().profiles() : QList<ProfileRecord>();
    while (QLayoutItem* item = _flow->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // index counts every tile passed to enter, whether it was shown before or not, so a new tile's
    // delay matches its place. A new fourth profile after three known ones waits 150 ms.
    int index = 0;
    const auto enter = [this, &index](QWidget* tile, const QString& key) {
        // A tile grows in when it first appears, one after another.
        if (!_shownIds.contains(key)) {
            // _shownIds outlives rebuilds, so only a tile with a new key makes the entrance: a new
            // profile id, or the add tile the first time it appears.
            _shownIds.insert(key);
            ui::animateEffect(tile, ui::EffectKind::Scale, 0.0, 1.0,
                              {.durationMs = kEntranceMs, .delayMs = index * kEntranceStepMs});
        }
        ++index;
    };
    for (const ProfileRecord& profile : profiles) {
        // index is still 0 for the first profile, because enter increments it only after the tile
        // is built. So only that tile gets the main badge.
        auto* tile = new ProfileTile(profile, index == 0, _tileArea);
        // The lambda keeps its own copy of the profile, so a tap reports the profile as it was
        // when the tile was built.
        connect(tile, &Tappable::tapped, this, [this, profile] { onProfileTapped(profile); });
        _flow->addWidget(tile);
        // A tile built while the screen is managing starts managing at once.
        tile->setManaging(_isManaging);
        enter(tile, QStringLiteral("profile:") + profileIdText(profile));
    }
    if (profiles.size() < kMaxProfiles) {
        auto* add = new AddTile(_tileArea);
        connect(add, &Tappable::tapped, this, [this] { _createNewProfile(); });
        _flow->addWidget(add);
        enter(add, QStringLiteral("add"));
    }
    // Asks the layout to recompute the tile area's size for the new number of tiles.
    _tileArea->updateGeometry();
}

// In managing mode a tap opens the edit screen for that profile, when a navigator can be found,
// instead of choosing it.
void ProfileSelectionScreen::onProfileTapped(const QJsonObject& profile) {
    if (_isManaging) {
        if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->push(routes::profileEdit(profile));
        return;
    }
    _onProfileSelected(profile);
}

// The profile is taken by value, so the coroutine frame keeps its own copy across the suspension.
QCoro::Task<void> ProfileSelectionScreen::_onProfileSelected(QJsonObject profile) {
    // One choice at a time: a second tap while choosing would open a second shell.
    if (_navigating) co_return;
    MyApp* root = MyApp::of(this);
    if (!root) co_return;
    // The flag stays set after a success, because the page is about to be replaced by the home
    // shell.
    _navigating = true;
    // The screen or the app may be destroyed while selectProfile is pending; these QPointers
    // detect that after resuming.
    QPointer<ProfileSelectionScreen> self(this);
    QPointer<MyApp> app(root);
    AuthProvider& auth = root->authProvider();
    // The id of the profile active before the switch, or empty when none is active, for the
    // comparison below.
    const QString before = auth.activeProfile() ? profileIdText(*auth.activeProfile()) : QString();
    try {
        co_await auth.selectProfile(profile);
    } catch (const std::exception&) {
        // On failure the screen stays and becomes tappable again, if it still exists.
        if (self) _navigating = false;
        co_return;
    }
    if (!self || !app) co_return;
    // A change of the active profile reloads the favourites by itself;
    // choosing the profile that was already active reloads them here.
    if (before == profileIdText(profile)) app->favoritesProvider().loadFavorites();
    // Replaces the whole navigation stack with a new home shell.
    routes::resetToHomeShell();
}

void ProfileSelectionScreen::_createNewProfile() {
    // nullopt opens the edit screen in create mode.
    if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->push(routes::profileEdit(std::nullopt));
}

QCoro::Task<void> ProfileSelectionScreen::signOut() {
    if (_navigating) co_return;
    MyApp* root = MyApp::of(this);
    if (!root) co_return;
    _navigating = true;
    QPointer<ProfileSelectionScreen> self(this);
    try {
        co_await root->authProvider().logout();
    } catch (const std::exception&) {
        if (self) _navigating = false;
        co_return;
    }
    if (!self) co_return;
    ui::Navigator* navigator = ui::Navigator::of(this);
    // The auth page replaces this one only while this screen is at the top of the navigator.
    // Otherwise the flag is cleared, so the screen is usable again when it comes back on top.
    if (navigator && navigator->top() && navigator->top()->page() == this)
        navigator->pushReplacement(routes::auth());
    else
        _navigating = false;
}

