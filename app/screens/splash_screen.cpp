/*
 * Plays the opening animation and then decides where the app goes. On its first show it starts the
 * logo, title and tagline entrances and runs one coroutine: a fixed wait, an update check that may
 * show a dialog, a bounded wait for the stored session, then a move to profile selection or the
 * home shell. Every resume checks a guarding pointer and _alive, which the destructor clears
 * before closing any open dialog. The red glow behind the logo is painted by the screen itself,
 * from one cached picture scaled to the logo's current scale.
 */
#include "app/screens/splash_screen.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <stdexcept>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "app/app_root.h"
#include "app/providers/auth_provider.h"
#include "app/navigation/routes.h"
#include "app/services/api_service.h"
#include "app/services/backend_client.h"
#include "app/utils/stream_address.h"
#include "backend/client.h"
#include "engine/services/url_launcher.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/timing.h"

Q_LOGGING_CATEGORY(lcSplash, "reelvane.splash")

namespace {

// -1 means use kWaitMs or kSessionWaitMs; giving a setter a negative value restores that default.
int g_waitMs = -1;
int g_sessionWaitMs = -1;

// noquote prints the text as it is, without surrounding quotes or escapes.
void logLine(const QString& line) { qCDebug(lcSplash).noquote() << line; }

constexpr int kLogoSize = 150;
constexpr int kLogoRadius = 30;
constexpr int kLogoGrowMs = 800;
constexpr int kShimmerMs = 1500;
constexpr int kTitleDelayMs = 500;
constexpr int kTaglineDelayMs = 1000;
constexpr int kFadeMs = 800;
// The glow's picture is drawn at this scale of the logo, past the most its
// entrance overshoots (about 1.1).
constexpr qreal kGlowPictureScale = 1.15;

// The logo: the picture with rounded corners and, once it has grown, one
// sweep of a white highlight over it.
class SplashLogo : public QWidget {
public:
    explicit SplashLogo(QWidget* parent) : QWidget(parent) {
        setFixedSize(kLogoSize, kLogoSize);
        _image = new ui::NetworkImage(this);
        _image->setGeometry(rect());
        _image->setRadius(kLogoRadius);
        _image->setLoadingView(ui::LoadingView::Color, ui::palette::color(ui::palette::kBlack));
        _image->setErrorView(ui::ErrorView::Grey, QString(), Qt::transparent, ui::palette::color(ui::palette::kRed));
        _image->setUrl(QStringLiteral("assets/logo.png"));
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Reelvane"));
    }
    // The highlight paints only for phases strictly between 0 and 1, so the final value 1 leaves
    // the logo clear again.
    void setSweep(double phase) {
        _sweep = phase;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_sweep <= 0.0 || _sweep >= 1.0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kLogoRadius, kLogoRadius);
        p.setClipPath(clip);
        // The band is 0.6 of the width: on the 150 px logo it is 90 px, and x runs from -90 at
        // phase 0 to 240 at phase 1, so the band enters and leaves the logo whole.
        const qreal band = width() * 0.6;
        const qreal x = -band + (width() + 2 * band) * _sweep;
        // The gradient drops by 0.4 of the height across the band's width, which slants the
        // highlight.
        QLinearGradient g(QPointF(x, 0), QPointF(x + band, height() * 0.4));
        g.setColorAt(0.0, QColor(255, 255, 255, 0));
        g.setColorAt(0.5, QColor(255, 255, 255, 77));  // white at 30 %
        g.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.fillRect(rect(), g);
    }

private:
    ui::NetworkImage* _image;
    double _sweep = 0.0;
};

// A centred label whose letters stand `spacing` px apart.
QLabel* spacedLabel(const QString& text, QWidget* parent, qreal size, int weight, const QColor& color, qreal spacing) {
    QLabel* label = ui::label(text, parent, size, weight, color);
    QFont font = label->font();
    // AbsoluteSpacing adds the given pixels between letters, whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The application's version text: three numbers and maybe "+build".
QString installedVersion() {
    const QString version = QCoreApplication::applicationVersion();
    // The exception reaches _checkUpdate's catch, which logs it and shows no update dialog.
    if (version.isEmpty()) throw std::runtime_error("the application has no version information");
    return version;
}

}  // namespace

void SplashScreen::setWaitMs(int ms) { g_waitMs = ms; }
void SplashScreen::setSessionWaitMs(int ms) { g_sessionWaitMs = ms; }

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplashScreen"));
    setAccessibleName(QStringLiteral("Reelvane"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    _logo = new SplashLogo(this);
    _logo->setObjectName(QStringLiteral("SplashLogo"));
    column->addWidget(_logo, 0, Qt::AlignHCenter);
    column->addSpacing(32);

    _title = spacedLabel(QStringLiteral("Reelvane"), this, 40, QFont::Bold, Qt::white, 2);
    column->addWidget(_title, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    _tagline = spacedLabel(QStringLiteral("Tu cine en casa"), this, 16, QFont::Normal,
                           ui::palette::color(ui::palette::kGrey), 4);
    column->addWidget(_tagline, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Nothing shows before its entrance.
    ui::TransformEffect::of(_logo)->setScale(0.0);
    ui::TransformEffect::of(_title)->setOpacity(0.0);
    ui::TransformEffect::of(_tagline)->setOpacity(0.0);
}

ui::Dialog* SplashScreen::updateDialog() const { return static_cast<ui::Dialog*>(_dialog.data()); }

SplashScreen::~SplashScreen() {
    // Closing the dialog resumes the start-up sequence at once: it must find
    // the screen gone.
    _alive = false;
    if (ui::Dialog* dialog = updateDialog()) dialog->close();
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // _started keeps a later show from starting the animations and the start-up sequence a second
    // time.
    if (_started) return;
    _started = true;
    startAnimations();
    // The coroutine runs up to its first co_await and returns here; the rest resumes from the
    // event loop.
    _navigateToHome();
}

void SplashScreen::startAnimations() {
    // easeOutBack overshoots past 1 before settling, which is why the glow picture is drawn at
    // 1.15.
    auto* grow = ui::animateEffect(_logo, ui::EffectKind::Scale, 0.0, 1.0,
                                   {.durationMs = kLogoGrowMs, .curve = ui::curves::easeOutBack()});
    // Only the glow's place is drawn again as it grows (the logo's effect
    // updates its own).
    connect(grow, &QVariantAnimation::valueChanged, this, [this] {
        // Uniting with the last painted glow area also repaints the pixels the glow leaves behind
        // as the scale falls back from its overshoot.
        update(_glowShown.united(glowRect(ui::TransformEffect::of(_logo)->scale())));
    });
    // The guard lets the finished handler skip the sweep when the logo no longer exists.
    QPointer<SplashLogo> logo = static_cast<SplashLogo*>(_logo);
    connect(grow, &QVariantAnimation::finished, this, [this, logo] {
        // Once growth stops, the whole screen is repainted so the glow is drawn at its final
        // scale.
        update();
        if (!logo) return;
        auto* sweep = new QVariantAnimation(logo);
        sweep->setStartValue(0.0);
        sweep->setEndValue(1.0);
        sweep->setDuration(ui::timing::scaled(kShimmerMs));
        connect(sweep, &QVariantAnimation::valueChanged, logo, [logo](const QVariant& v) { logo->setSweep(v.toDouble()); });
        // DeleteWhenStopped frees the animation after its single sweep; with the logo as parent,
        // it also goes if the logo is destroyed first.
        sweep->start(QAbstractAnimation::DeleteWhenStopped);
    });

    ui::fadeIn(_title, {.durationMs = kFadeMs, .delayMs = kTitleDelayMs});
    // It rises from a fifth of its height below its place while it fades in.
    auto* rise = new QVariantAnimation(_title);
    rise->setStartValue(1.0);
    rise->setEndValue(0.0);
    rise->setDuration(ui::timing::scaled(kFadeMs));
    rise->setEasingCurve(ui::curves::easeOut());
    QPointer<QWidget> title = _title;
    // Set now so the title already sits lower during its delay; each step of the rise then uses
    // its laid-out height.
    ui::TransformEffect::of(_title)->setOffset(QPointF(0, _title->sizeHint().height() * 0.2));
    connect(rise, &QVariantAnimation::valueChanged, _title, [title](const QVariant& v) {
        if (title) ui::TransformEffect::of(title)->setOffset(QPointF(0, title->height() * 0.2 * v.toDouble()));
    });
    // The rise starts after the same delay as the fade; with rise as the context, the timer is
    // dropped if the animation is deleted first.
    QTimer::singleShot(ui::timing::scaled(kTitleDelayMs), rise, [rise] { rise->start(QAbstractAnimation::DeleteWhenStopped); });

    ui::fadeIn(_tagline, {.durationMs = kFadeMs, .delayMs = kTaglineDelayMs});
}

QRect SplashScreen::glowRect(qreal scale) const {
    const QPointF centre = QRectF(_logo->geometry()).center();
    // With the 150 px logo the radius is (75 + 10 + 30) × scale = 115 × scale, so the rectangle is
    // a 230 px square at scale 1.
    const qreal radius = (kLogoSize / 2.0 + 10 + 30) * scale;  // the spread and the blur
    return QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)).toAlignedRect();
}

void SplashScreen::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Static, so the line is logged only for the first splash frame painted in the process.
    static bool firstFrame = true;
    if (firstFrame) {
        firstFrame = false;
        // The start-up benchmark times the launch by this line.
        logLine(QStringLiteral("Start-up: first frame of the splash"));
    }
    // The red glow behind the logo grows with it. Every size of it is the
    // same picture scaled, so its gradient is drawn once, a little larger
    // than the logo's overshoot takes it, and scaled down from there.
    const qreal scale = ui::TransformEffect::of(_logo)->scale();
    if (scale <= 0.0) return;
    const QRect area = glowRect(scale);
    // Paints that miss the glow skip it, and _glowShown keeps the last area actually painted.
    if (!event->region().intersects(area)) return;
    _glowShown = area;
    const qreal dpr = devicePixelRatioF();
    const QSize full = glowRect(kGlowPictureScale).size();
    // The picture is built on first use and rebuilt only when the device pixel ratio changes; at
    // 1.15 it is about 265 device-independent pixels across.
    if (_glow.isNull() || _glow.devicePixelRatio() != dpr) {
        _glow = QImage(full * dpr, QImage::Format_ARGB32_Premultiplied);
        _glow.setDevicePixelRatio(dpr);
        _glow.fill(Qt::transparent);
        QPainter g(&_glow);
        g.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(full.width() / 2.0, full.height() / 2.0);
        const qreal core = (kLogoSize / 2.0 + 10) * kGlowPictureScale;  // the spread
        const qreal blur = 30 * kGlowPictureScale;
        QRadialGradient glow(centre, core + blur);
        QColor red = ui::palette::withOpacity(ui::palette::kRed, 0.5);
        QColor clear = red;
        clear.setAlpha(0);
        glow.setColorAt(0.0, red);
        // The colour stays flat out to core / (core + blur), 85 / 115 or about 0.74 of the radius,
        // then fades to clear at the edge.
        glow.setColorAt(core / (core + blur), red);
        glow.setColorAt(1.0, clear);
        g.setPen(Qt::NoPen);
        g.setBrush(glow);
        g.drawEllipse(centre, core + blur, core + blur);
    }
    // Scaled without smoothing: the picture is itself a smooth gradient, so
    // the nearest pixel looks the same, and the raster engine's smooth path
    // (sent in parts to the thread pool for every frame) cost twice the CPU.
    QPainter p(this);
    const QPointF centre = QRectF(_logo->geometry()).center();
    // At scale 1 the picture is drawn at 1 / 1.15 of its size, which matches glowRect(1).
    const QSizeF size = QSizeF(full) * (scale / kGlowPictureScale);
    p.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), _glow);
}

// A missing or null field falls back: latest_version to "1.0.0", url to empty, force_update to the
// offer's own default. A field of the wrong type throws, and _checkUpdate then logs it and shows
// no dialog.
SplashScreen::UpdateOffer SplashScreen::readUpdateInfo(const QJsonObject& info) {
    UpdateOffer offer;
    const auto text = [&info](const char* key, const QString& fallback) {
        const QJsonValue v = info.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return fallback;
        if (!v.isString()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
        return v.toString();
    };
    offer.latestVersion = text("latest_version", QStringLiteral("1.0.0"));
    offer.url = text("url", QString());
    const QJsonValue force = info.value(QLatin1String("force_update"));
    if (!force.isUndefined() && !force.isNull()) {
        if (!force.isBool()) throw std::runtime_error("\"force_update\" is not a boolean");
        offer.forceUpdate = force.toBool();
    }
    return offer;
}

bool SplashScreen::_isUpdateAvailable(const QString& installed, const QString& latest) {
    try {
        // Only the part before '+' counts, so "1.2.3+45" is compared as "1.2.3".
        const QString local = installed.section(QLatin1Char('+'), 0, 0).trimmed();
        const QString server = latest.section(QLatin1Char('+'), 0, 0).trimmed();
        logLine(QStringLiteral("🚀 [UpdateCheck] Comparando - Local: ") + local + QStringLiteral(" vs Servidor: ") + server);
        const QStringList a = local.split(QLatin1Char('.'));
        const QStringList b = server.split(QLatin1Char('.'));
        // A missing or non-numeric piece counts as 0, so "1.2" equals "1.2.0".
        const auto piece = [](const QStringList& parts, int i) -> qint64 {
            if (i >= parts.size()) return 0;
            bool ok = false;
            const qint64 n = parts.at(i).toLongLong(&ok);
            return ok ? n : 0;
        };
        // The first three numbers decide in order: "1.2.3" against "1.10.0" finds 2 < 10 and
        // returns true. Anything past the third number is ignored, and equal versions give false.
        for (int i = 0; i < 3; ++i) {
            const qint64 mine = piece(a, i);
            const qint64 theirs = piece(b, i);
            if (mine < theirs) return true;
            if (mine > theirs) return false;
        }
        return false;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ [UpdateCheck] Error comparando versiones: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

SplashScreen::Destination SplashScreen::destinationFor(bool signedIn, bool hasActiveProfile) {
    // Only a signed-in user with no active profile goes to profile selection; a signed-out start
    // goes home.
    if (signedIn && !hasActiveProfile) return Destination::ProfileSelection;
    return Destination::Home;
}

QCoro::Task<void> SplashScreen::_navigateToHome() {
    QPointer<SplashScreen> self(this);
    QTimer wait;
    wait.setSingleShot(true);
    // The wait lasts kWaitMs unless setWaitMs set another non-negative value.
    wait.start(g_waitMs >= 0 ? g_waitMs : kWaitMs);
    co_await wait;
    // self is tested before _alive, so the members of a destroyed screen are never read.
    if (!self || !_alive) co_return;

    // Navigation waits for the update check to finish, including any dialog it shows, which ends
    // only when the dialog closes.
    co_await _checkUpdate();
    if (!self || !_alive) co_return;

    // The stored session may still be on its way (a slow credential store):
    // who is signed in is known once it has been read, or after the limit.
    if (backend::Client* client = backendClient(); client && !client->auth().isRestored()) {
        const std::chrono::milliseconds limit(g_sessionWaitMs >= 0 ? g_sessionWaitMs : kSessionWaitMs);
        // Resumes on restoredChanged or when the limit runs out; either way navigation goes on
        // with whatever session is known by then.
        co_await qCoro(&client->auth(), &backend::Auth::restoredChanged, limit);
        if (!self || !_alive) co_return;
    }

    MyApp* root = MyApp::of(this);
    std::optional<Destination> destination;
    // Without the app root, the destination falls back to home.
    if (root) {
        AuthProvider& auth = root->authProvider();
        destination = destinationFor(auth.user().has_value(), auth.activeProfile().has_value());
    } else {
        destination = Destination::Home;
    }
    ui::Navigator* navigator = ui::Navigator::of(this);
    if (!navigator) co_return;
    // With no navigator the screen stays where it is. Otherwise the splash is replaced if it is
    // one of the navigator's routes, and the next page is pushed on top if it is not.
    QWidget* next = *destination == Destination::ProfileSelection ? routes::profileSelection() : routes::homeShell();
    // The first page takes over without a cross-fade: in software a fade
    // renders the whole arriving page again for every frame, while its
    // skeleton animates and its first lists arrive.
    if (navigator->routeOf(this))
        navigator->pushReplacement(next, {}, ui::Transition::None);
    else
        navigator->push(next, ui::Transition::None);
}

QCoro::Task<void> SplashScreen::_checkUpdate() {
    QPointer<SplashScreen> self(this);
    try {
        ApiService api;
        const std::optional<UpdateInfo> info = co_await api.checkAppVersion();
        // With no update information there is nothing to check, and start-up simply continues.
        if (!self || !_alive || !info) co_return;
        const QString installed = installedVersion();
        const UpdateOffer offer = readUpdateInfo(*info);
        // A throw from installedVersion or readUpdateInfo lands in the catch below, so a failed
        // check never stops start-up.
        if (_isUpdateAvailable(installed, offer.latestVersion))
            co_await _showUpdateDialog(offer.latestVersion, offer.url, offer.forceUpdate);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error in update check: ") + QString::fromUtf8(e.what()));
    }
}

// The strings are taken by value, so the coroutine keeps its own copies across its suspension.
QCoro::Task<void> SplashScreen::_showUpdateDialog(QString latestVersion, QString url, bool forceUpdate) {
    ui::DialogOptions options;
    options.title = QStringLiteral("Nueva Versión Disponible");
    options.message = QStringLiteral("La versión ") + latestVersion +
                      QStringLiteral(" está lista para descargar. \n¡Actualiza para disfrutar de las novedades!");
    options.background = ui::palette::grey900();
    // A forced update cannot be dismissed and has no "later" action, so only the update action
    // remains.
    options.dismissable = !forceUpdate;
    if (!forceUpdate) {
        ui::DialogAction later;
        later.text = QStringLiteral("Más tarde");
        later.style = ui::ActionStyle::Muted;
        options.actions.push_back(later);
    }
    QPointer<SplashScreen> self(this);
    ui::DialogAction update;
    update.text = QStringLiteral("Actualizar");
    // Pressing update opens the address but leaves the dialog open, and the coroutine keeps
    // waiting for it to close.
    update.closes = false;
    // self guards against the screen being gone by the time the button is pressed.
    update.onPressed = [self, url] {
        if (self) self->_openUpdateUrl(url);
    };
    options.actions.push_back(update);

    QPointer<ui::Dialog> dialog = ui::showDialog(this, options);
    // Kept so that the destructor can close the dialog.
    _dialog = dialog;
    if (!dialog) co_return;
    // Resumes on closed, which the destructor also triggers when it closes the dialog.
    co_await qCoro(dialog.data(), &ui::ModalLayer::closed);
}

void SplashScreen::_openUpdateUrl(const QString& url) {
    try {
        // Only a web address goes to the browser; anything else (a file, a
        // custom scheme) is refused here.
        const std::optional<QUrl> address = streams::webUrl(url);
        if (!address) throw std::runtime_error(("Could not launch " + url).toStdString());
        MyApp* root = MyApp::of(this);
        engine::UrlLauncher* launcher = root ? root->urlLauncher() : nullptr;
        // A missing launcher and a refused open both throw to the catch below, which only logs;
        // the dialog stays as it was.
        if (!launcher || !launcher->openUrl(*address, engine::UrlLauncher::Mode::ExternalApplication))
            throw std::runtime_error(("Could not launch " + url).toStdString());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error launching update URL: ") + QString::fromUtf8(e.what()));
    }
}
