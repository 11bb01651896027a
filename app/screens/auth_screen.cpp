/*
 * Builds the sign-in and sign-up form and drives it, with one screen toggling between the two
 * modes and showing the name and confirmation fields only when signing up. buildUi creates every
 * widget once. applyMode then rewrites texts and visibility for the current mode, and applyBusy
 * enables or disables controls from the two loading flags, so each must rerun after _isLogin,
 * _isLoading or _isGoogleLoading changes. Submitting validates and hands off to the coroutine
 * runSubmit, and Google sign-in runs through continueWithGoogle. Every way out to the profile
 * chooser passes through leaveToChooser, which sets _left so later clicks, key presses and
 * auth-state events are ignored.
 */
#include "app/screens/auth_screen.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

#include "app/app_root.h"
#include "app/providers/auth_provider.h"
#include "app/navigation/routes.h"
#include "app/services/backend_client.h"
#include "app/utils/auth_rules.h"
#include "app/widgets/account_widgets.h"
#include "app/widgets/busy_button.h"
#include "backend/client.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/timing.h"

namespace {

// The card grows with the window up to this width and no further; buildUi also gives it a minimum
// of 320.
constexpr int kCardMaxWidth = 400;
constexpr int kLogoSize = 60;
// Length of the logo's fade and its scale entrance, which buildUi runs together.
constexpr int kLogoEntranceMs = 400;
// Unscaled shake length: setErrorMessage derives the swing's time from this value rather than from
// the scaled duration, so the box always makes 2.4 swings (0.3 s at 8 Hz) whatever ui::timing does
// to the real length.
constexpr int kShakeMs = 300;
constexpr double kShakeDegrees = 5.0;
constexpr double kShakeHz = 8.0;

// Shown when the Google call returns false or throws.
const QString kGoogleError = QStringLiteral("No se pudo conectar con Google. Intenta de nuevo.");

// The Google button: the logo, its label, and a spinner while busy.
class GoogleButton : public QPushButton {
public:
    // Logo, spinner and text sit between two stretches, so the group stays centred at any button
    // width; the logo and label let mouse events through so that clicks land on the button itself.
    explicit GoogleButton(QWidget* parent) : QPushButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
        setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 24px; }"
                                     " QPushButton:disabled { background: rgba(255,255,255,150); }"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        row->addStretch();
        m_logo = new ui::NetworkImage(this);
        m_logo->setObjectName(QStringLiteral("googleLogo"));
        m_logo->setFixedSize(22, 22);
        m_logo->setFit(ui::ImageFit::Contain);
        m_logo->setLoadingView(ui::LoadingView::Color, Qt::transparent);
        m_logo->setErrorView(ui::ErrorView::Grey, QString(), Qt::transparent, Qt::transparent);
        m_logo->setUrl(QStringLiteral("assets/google.png"));
        m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new ui::Spinner(this, 20, ui::palette::color(ui::palette::kRed), 2.0);
        // Hidden at first; setBusy swaps it with the logo.
        m_spinner->hide();
        m_text = ui::label(QString(), this, 15, QFont::DemiBold, Qt::black);
        m_text->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_logo);
        row->addWidget(m_spinner);
        row->addWidget(m_text);
        row->addStretch();
        // The label starts empty, so this call fills the idle text and the accessible name.
        setBusy(false);
    }
    // While busy the spinner replaces the logo and the text changes; the accessible name is copied
    // from the text, so it always announces the same state that is shown.
    void setBusy(bool busy) {
        m_logo->setVisible(!busy);
        m_spinner->setVisible(busy);
        m_text->setText(busy ? QStringLiteral("Redirigiendo a Google...") : QStringLiteral("Continuar con Google"));
        setAccessibleName(m_text->text());
    }

private:
    ui::NetworkImage* m_logo;
    ui::Spinner* m_spinner;
    QLabel* m_text;
};

}  // namespace

// The build steps must run in this order, because applyMode and applyBusy write into widgets that
// buildUi creates. Without a backend client no auth-state subscription is made, and the screen
// then leaves only after its own calls succeed.
AuthScreen::AuthScreen(bool initialIsLogin, QWidget* parent) : QWidget(parent), _isLogin(initialIsLogin) {
    setObjectName(QStringLiteral("AuthScreen"));
    setAccessibleName(QStringLiteral("Iniciar Sesión"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    buildUi();
    applyMode();
    applyBusy();

    // The stream hands its latest state first: a screen opened while a
    // session exists gives way to the chooser at once.
    if (backend::Client* client = backendClient())
        client->auth().onAuthStateChange(this, [this](const backend::AuthState& state) { onAuthState(state); });
}

AuthScreen::~AuthScreen() = default;

// Creates every widget once and wires its signals; texts that depend on the mode are left empty
// here and filled by applyMode. The card sits in a row and a column that each have stretches on
// both sides, which centres it both ways inside a scrolling page.
void AuthScreen::buildUi() {
    using namespace ui::palette;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* content = addScrollPage(outer, this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch();
    auto* centre = new QHBoxLayout;
    column->addLayout(centre);
    column->addStretch();
    centre->addStretch();
    auto* card = new DarkCard(content);
    card->setMaximumWidth(kCardMaxWidth);
    card->setMinimumWidth(320);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch factor 1 lets the card take the row's free width, up to its maximum.
    centre->addWidget(card, 1);
    centre->addStretch();

    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(28, 28, 28, 24);
    v->setSpacing(0);

    // Logo with its red glow; the glow sits on a holder so that the logo's
    // own entrance effect can run.
    auto* logoHolder = new QWidget(card);
    logoHolder->setFixedSize(kLogoSize, kLogoSize);
    auto* glow = new QGraphicsDropShadowEffect(logoHolder);
    glow->setColor(withOpacity(kRed, 0.5));
    glow->setBlurRadius(24);
    glow->setOffset(0, 0);
    logoHolder->setGraphicsEffect(glow);
    auto* logo = new ui::NetworkImage(logoHolder);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(kLogoSize, kLogoSize);
    logo->setCircle(true);
    logo->setLoadingView(ui::LoadingView::Color, Qt::transparent);
    logo->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("movie"), color(kRed), Qt::transparent);
    logo->setUrl(QStringLiteral("assets/logo.png"));
    // Both effects start together over kLogoEntranceMs: the logo fades in from 0 and grows from
    // 80% to full size.
    ui::animateEffect(logo, ui::EffectKind::Fade, 0.0, 1.0, {.durationMs = kLogoEntranceMs});
    ui::animateEffect(logo, ui::EffectKind::Scale, 0.8, 1.0, {.durationMs = kLogoEntranceMs});
    v->addWidget(logoHolder, 0, Qt::AlignHCenter);
    v->addSpacing(20);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addStretch();
    _titleIcon = ui::iconLabel(QStringLiteral("lock"), 26, color(kRed), card);
    _title = ui::label(QString(), card, 26, QFont::Bold, Qt::white);
    _title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(_titleIcon);
    titleRow->addWidget(_title);
    titleRow->addStretch();
    v->addLayout(titleRow);
    v->addSpacing(8);
    _subtitle = ui::label(QString(), card, 14, QFont::Normal, white(kWhite60));
    _subtitle->setWordWrap(true);
    _subtitle->setAlignment(Qt::AlignHCenter);
    v->addWidget(_subtitle);
    v->addSpacing(20);

    // Hidden until setErrorMessage gets a non-empty text; it is also the widget the shake rotates.
    _errorBox = new QFrame(card);
    _errorBox->setObjectName(QStringLiteral("errorBox"));
    _errorBox->setStyleSheet(QStringLiteral("#errorBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                 .arg(css(withOpacity(kRed, 0.12)), css(withOpacity(kRed, 0.5))));
    auto* errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    errorRow->addWidget(ui::iconLabel(QStringLiteral("warning"), 20, color(kRedAccent), _errorBox), 0, Qt::AlignTop);
    _errorText = ui::label(QString(), _errorBox, 13, QFont::Medium, color(kRedAccent));
    _errorText->setObjectName(QStringLiteral("errorText"));
    _errorText->setWordWrap(true);
    errorRow->addWidget(_errorText, 1);
    _errorBox->hide();
    v->addWidget(_errorBox);
    v->addSpacing(12);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(4);
    _nameField = formfields::addField(fields, card, QStringLiteral("Nombre"), QStringLiteral("Tu nombre completo"));
    fields->addSpacing(10);
    _emailField = formfields::addField(fields, card, QStringLiteral("Email"), QStringLiteral("tucorreo@ejemplo.com"));
    _emailField.edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    fields->addSpacing(10);
    // The placeholder depends on the mode and is set by applyMode.
    _passwordField = formfields::addField(fields, card, QStringLiteral("Contraseña"), QString());
    formfields::makePasswordField(_passwordField.edit);
    fields->addSpacing(10);
    _confirmField =
        formfields::addField(fields, card, QStringLiteral("Confirmar Contraseña"), QStringLiteral("Repite tu contraseña"));
    formfields::makePasswordField(_confirmField.edit);
    v->addLayout(fields);
    v->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _submitButton = ui::makeButton(QString(), ui::ButtonStyle::Primary, card);
    _submitButton->setObjectName(QStringLiteral("submit"));
    // From here on the submit label goes through the BusyButton wrapper: applyMode sets its text
    // there and applyBusy toggles its busy state.
    _submitBusy = BusyButton::wrap(_submitButton);
    _cancelButton = ui::makeButton(QStringLiteral("Cancelar"), ui::ButtonStyle::Outlined, card);
    _cancelButton->setObjectName(QStringLiteral("cancel"));
    _cancelButton->setAccessibleName(QStringLiteral("Cancelar"));
    // Submit takes two thirds of the row and cancel one third.
    buttons->addWidget(_submitButton, 2);
    buttons->addWidget(_cancelButton, 1);
    v->addLayout(buttons);
    v->addSpacing(20);

    auto* divider = new QHBoxLayout;
    divider->setSpacing(10);
    // Each call makes a new 1-pixel line, one for each side of the divider text.
    const auto line = [card] {
        auto* l = new QFrame(card);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: rgba(255,255,255,31);"));
        return l;
    };
    divider->addWidget(line(), 1);
    divider->addWidget(ui::label(QStringLiteral("o continúa con"), card, 12, QFont::Normal, white(kWhite54)));
    divider->addWidget(line(), 1);
    v->addLayout(divider);
    v->addSpacing(20);

    // Stored as a plain QPushButton; applyBusy casts it back to GoogleButton, which holds because
    // only this line assigns the member.
    _googleButton = new GoogleButton(card);
    _googleButton->setObjectName(QStringLiteral("google"));
    v->addWidget(_googleButton);
    v->addSpacing(20);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    modeRow->addStretch();
    _modePrompt = ui::label(QString(), card, 14, QFont::Normal, white(kWhite70));
    // A flat, underlined button that acts as a link; applyMode sets its text.
    _modeLink = new QPushButton(card);
    _modeLink->setObjectName(QStringLiteral("modeLink"));
    _modeLink->setCursor(Qt::PointingHandCursor);
    _modeLink->setFlat(true);
    QFont linkFont = ui::textFont(14, QFont::Bold);
    linkFont.setUnderline(true);
    _modeLink->setFont(linkFont);
    _modeLink->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 2px; }")
            .arg(css(kRed)));
    modeRow->addWidget(_modePrompt);
    modeRow->addWidget(_modeLink);
    modeRow->addStretch();
    v->addLayout(modeRow);

    // Keyboard: name and e-mail move on; the last field of the mode submits.
    connect(_nameField.edit, &QLineEdit::returnPressed, _emailField.edit, [this] { _emailField.edit->setFocus(); });
    connect(_emailField.edit, &QLineEdit::returnPressed, _passwordField.edit, [this] { _passwordField.edit->setFocus(); });
    // In login mode the confirmation field is hidden, so Enter on the password submits; when
    // signing up, Enter moves focus to the confirmation instead.
    connect(_passwordField.edit, &QLineEdit::returnPressed, this, [this] {
        if (_isLogin)
            submit();
        else
            _confirmField.edit->setFocus();
    });
    connect(_confirmField.edit, &QLineEdit::returnPressed, this, [this] { submit(); });
    // The tab order runs through the fields from top to bottom; fields hidden by applyMode cannot
    // take focus, so tabbing passes over them.
    setTabOrder(_nameField.edit, _emailField.edit);
    setTabOrder(_emailField.edit, _passwordField.edit);
    setTabOrder(_passwordField.edit, _confirmField.edit);

    // submit, cancel and continueWithGoogle each ignore the click while a request runs or after
    // the screen has left.
    connect(_submitButton, &QPushButton::clicked, this, [this] { submit(); });
    connect(_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(_googleButton, &QPushButton::clicked, this, [this] { continueWithGoogle(); });
    connect(_modeLink, &QPushButton::clicked, this, [this] { toggleMode(); });
}

// Reads only _isLogin and keeps the contents of the edits, so switching modes leaves a typed
// e-mail and password in place.
void AuthScreen::applyMode() {
    const bool login = _isLogin;
    _title->setText(login ? QStringLiteral("Iniciar Sesión") : QStringLiteral("Crear Cuenta"));
    // The page is named by what it shows.
    setAccessibleName(_title->text());
    _titleIcon->setText(ui::materialGlyph(login ? QStringLiteral("lock") : QStringLiteral("person_add")));
    _subtitle->setText(login ? QStringLiteral("Inicia sesión para acceder a funciones adicionales como favoritos y perfil "
                                              "personalizado.")
                             : QStringLiteral("Crea tu cuenta para acceder a todas las funciones de Reelvane."));
    // In login mode the name and confirmation fields are hidden and their errors cleared, so no
    // old sign-up message shows when they appear again.
    for (const formfields::Field* f : {&_nameField, &_confirmField}) {
        f->title->setVisible(!login);
        f->edit->setVisible(!login);
        if (login) formfields::setError(*f, QString());
    }
    _passwordField.edit->setPlaceholderText(login ? QStringLiteral("Ingresa tu contraseña")
                                                  : QStringLiteral("Mínimo 6 caracteres"));
    _submitBusy->setLabel(login ? QStringLiteral("Iniciar Sesión") : QStringLiteral("Registrarse"));
    _modePrompt->setText(login ? QStringLiteral("¿No tienes cuenta? ") : QStringLiteral("¿Ya tienes cuenta? "));
    _modeLink->setText(login ? QStringLiteral("Regístrate aquí") : QStringLiteral("Inicia sesión"));
    _modeLink->setAccessibleName(_modeLink->text());
}

// Either request disables submit, cancel and Google so that a second request cannot start. Each
// spinner, however, shows only for its own request: the submit button's for e-mail and the Google
// button's for Google. The fields and the mode link stay enabled.
void AuthScreen::applyBusy() {
    const bool busy = _isLoading || _isGoogleLoading;
    _submitBusy->setBusy(_isLoading);
    _submitButton->setEnabled(!busy);
    _cancelButton->setEnabled(!busy);
    _googleButton->setEnabled(!busy);
    static_cast<GoogleButton*>(_googleButton)->setBusy(_isGoogleLoading);
}

// An empty message hides the box. The shake runs only when a message appears where there was none:
// replacing one error with another only updates the text, without shaking.
void AuthScreen::setErrorMessage(const QString& message) {
    const bool appears = !message.isEmpty() && _errorMessage.isEmpty();
    _errorMessage = message;
    _errorText->setText(message);
    _errorBox->setVisible(!message.isEmpty());
    if (!appears) return;
    // Each new appearance shakes the box: a swing of up to 5 degrees, 8 a second.
    auto* effect = ui::TransformEffect::of(_errorBox);
    auto* shake = new QVariantAnimation(_errorBox);
    shake->setStartValue(0.0);
    shake->setEndValue(1.0);
    shake->setDuration(ui::timing::scaled(kShakeMs));
    QPointer<ui::TransformEffect> guard(effect);
    connect(shake, &QVariantAnimation::valueChanged, _errorBox, [guard](const QVariant& v) {
        if (!guard) return;
        // t runs from 0 to 1 and seconds maps it onto 0 to 0.3. For example, at t = 0.5, seconds =
        // 0.15 and the angle is 5·sin(2π·8·0.15) = 5·sin(2.4π) ≈ 4.76 degrees. At t = 1 the sine
        // would still give about 2.94 degrees, which is why the last value is forced to 0.
        const double t = v.toDouble();
        const double seconds = t * kShakeMs / 1000.0;
        guard->setRotation(t >= 1.0 ? 0.0 : kShakeDegrees * std::sin(2 * std::numbers::pi * kShakeHz * seconds));
    });
    // Leaves the box upright once the animation ends.
    connect(shake, &QVariantAnimation::finished, _errorBox, [guard] {
        if (guard) guard->setRotation(0.0);
    });
    shake->start(QAbstractAnimation::DeleteWhenStopped);
}

// Clears any error before switching, so the box never shows a message left over from the other
// mode.
void AuthScreen::toggleMode() {
    _isLogin = !_isLogin;
    setErrorMessage(QString());
    applyMode();
}

// Runs every check instead of stopping at the first failure, so each visible field shows its own
// message at once; a check that returns an empty message clears that field's error. Name and
// confirmation are checked only when signing up, matching the fields that applyMode shows.
bool AuthScreen::validate() {
    using namespace authrules;
    bool ok = true;
    const auto check = [&ok](const formfields::Field& f, const QString& message) {
        formfields::setError(f, message);
        if (!message.isEmpty()) ok = false;
    };
    if (!_isLogin) check(_nameField, validateName(_nameField.edit->text()));
    check(_emailField, validateEmail(_emailField.edit->text()));
    check(_passwordField, validatePassword(_passwordField.edit->text()));
    if (!_isLogin) check(_confirmField, validateConfirmation(_confirmField.edit->text(), _passwordField.edit->text()));
    return ok;
}

void AuthScreen::submit() {
    // Ignored while either request runs or after the screen has left, which also covers Enter
    // pressed in a field, since the fields stay enabled while busy.
    if (_isLoading || _isGoogleLoading || _left) return;
    if (!validate()) return;
    // Unlike the per-field messages, a mismatch goes into the error box above the form.
    if (!_isLogin && _passwordField.edit->text() != _confirmField.edit->text()) {
        setErrorMessage(QStringLiteral("Las contraseñas no coinciden"));
        return;
    }
    // The returned task is not kept; the coroutine runs on and finishes by itself.
    runSubmit();
}

// Field values and the navigator are read before the first co_await, because while waiting the
// auth-state stream can replace and destroy this screen. After the await, every member access is
// guarded by self, and otherwise only the local copies and the navigator pointer are used.
QCoro::Task<void> AuthScreen::runSubmit() {
    QPointer<AuthScreen> self(this);
    MyApp* root = MyApp::of(this);
    if (!root) co_return;
    AuthProvider& auth = root->authProvider();
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    const bool login = _isLogin;
    const QString email = _emailField.edit->text().trimmed();
    // The password is trimmed too, so leading or trailing spaces are never sent.
    const QString password = _passwordField.edit->text().trimmed();
    const QString name = _nameField.edit->text().trimmed();

    // Clears the old error and disables the controls before the request starts.
    _isLoading = true;
    setErrorMessage(QString());
    applyBusy();
    try {
        if (login) {
            const bool signedIn = co_await auth.login(email, password);
            // A false result without an exception leaves the form as it is, with no message from
            // here.
            if (signedIn && self) leaveToChooser();
        } else {
            const bool registered = co_await auth.registerUser(email, password, name);
            if (registered) {
                backend::Client* client = backendClient();
                // No session after registering leads to the confirmation dialog; an existing
                // session leads straight on to the chooser.
                const bool hasSession = client && client->auth().currentSession().has_value();
                if (!hasSession) {
                    if (self) showConfirmationDialog();
                } else {
                    // Shown over the window, so that it stays also when the
                    // session's state already took the screen to the chooser.
                    if (navigator)
                        ui::showSnackBar(navigator, QStringLiteral("¡Cuenta creada con éxito! Elige tu perfil."),
                                         ui::SnackKind::Success);
                    if (self) leaveToChooser();
                }
            }
        }
    } catch (const std::exception& e) {
        // Any std::exception from either call becomes a translated message in the error box.
        if (self) setErrorMessage(authrules::translateAuthError(authrules::failureMessage(e)));
    }
    // The loading flag is reset only while the screen still exists; otherwise there is nothing
    // left to update.
    if (!self) co_return;
    _isLoading = false;
    applyBusy();
}

// Uses the same guard and self pattern as runSubmit. The loading state ends when the call returns,
// not when sign-in completes; completion reaches the screen later as an auth-state event, which
// calls leaveToChooser.
QCoro::Task<void> AuthScreen::continueWithGoogle() {
    if (_isLoading || _isGoogleLoading || _left) co_return;
    QPointer<AuthScreen> self(this);
    MyApp* root = MyApp::of(this);
    if (!root) co_return;
    AuthProvider& auth = root->authProvider();
    _isGoogleLoading = true;
    setErrorMessage(QString());
    applyBusy();
    bool opened = false;
    try {
        opened = co_await auth.loginWithGoogle();
    } catch (const std::exception&) {
        opened = false;
    }
    if (!self) co_return;
    if (!opened) setErrorMessage(kGoogleError);
    _isGoogleLoading = false;
    applyBusy();
}

// Blocked like submit while busy or after leaving; otherwise hands over to
// routes::resetToHomeShell.
void AuthScreen::cancel() {
    if (_isLoading || _isGoogleLoading || _left) return;
    routes::resetToHomeShell();
}

// Any state that carries a session makes the screen leave, however the session was obtained;
// states without one are ignored.
void AuthScreen::onAuthState(const backend::AuthState& state) {
    if (state.session) leaveToChooser();
}

// Acts only when this screen is the navigator's top page, so a late event never replaces some
// other page shown above it. _left is set only when the replacement actually happens, so a call
// that finds the screen covered does not stop a later one.
void AuthScreen::leaveToChooser() {
    if (_left) return;
    ui::Navigator* navigator = ui::Navigator::of(this);
    if (!navigator || !navigator->top() || navigator->top()->page() != this) return;
    _left = true;
    navigator->pushReplacement(routes::profileSelection());
}

// Opens a dialog with dismissable off and a single action. When it closes, the callback switches
// the form to login mode while keeping the typed e-mail, ready for the first sign-in.
void AuthScreen::showConfirmationDialog() {
    ui::DialogOptions options;
    options.title = QStringLiteral("Confirmación Enviada ✉️");
    options.message = QStringLiteral(
        "Hemos enviado un enlace de confirmación a tu correo electrónico. Por favor, verifícalo para activar tu "
        "cuenta y poder iniciar sesión.");
    options.actions = {{QStringLiteral("Entendido"), ui::ActionStyle::Text, QVariant(true)}};
    options.dismissable = false;
    ui::Dialog* dialog = ui::showDialog(this, options);
    QPointer<AuthScreen> self(this);
    // Guarded by self because the screen may be gone by the time the dialog closes.
    dialog->onClosed([self](const QVariant&) {
        if (!self) return;
        self->_isLogin = true;
        self->applyMode();
    });
}
