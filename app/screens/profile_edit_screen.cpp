/*
 * Builds the screen that creates a new profile or edits an existing one: an avatar preview with
 * preset and custom tiles, a name field, and save and delete buttons, plus, when editing, an
 * account section and a favourites and history library. The constructor builds the widgets once,
 * then the refresh methods redraw parts of them from the screen's state (the selected avatar path,
 * the picked image, and the saving and password-changing flags) and from the providers' changed
 * signals. Saving, deleting and changing the password are coroutines. Each sets a busy flag that
 * disables its buttons, and each holds a QPointer so that nothing touches the screen if it is
 * destroyed during an await.
 */
#include "app/screens/profile_edit_screen.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/navigation/routes.h"
#include "app/services/backend_client.h"
#include "app/services/password_change.h"
#include "app/utils/error_text.h"
#include "app/utils/history_resume.h"
#include "app/utils/library_items.h"
#include "app/utils/password_rules.h"
#include "app/utils/avatar_url.h"
#include "app/utils/profile_avatar.h"
#include "app/widgets/account_widgets.h"
#include "app/widgets/busy_button.h"
#include "backend/client.h"
#include "ui/fonts.h"
#include "ui/horizontal_strip.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

using namespace ui::palette;

namespace {

// The form column sits between two stretches and grows no wider than this, so on wide windows it
// stays centred at 550 px.
constexpr int kColumnMaxWidth = 550;
// AvatarView adds a 4 px margin on every side, so the 110 px preview occupies a 118 px widget and
// each 60 px tile occupies 68 px.
constexpr int kPreviewSize = 110;
constexpr int kTileSize = 60;
// Used both as the line edit's hard limit and as the denominator of the counter, so the counter
// reads, for example, 7/15.
constexpr int kNameMaxLength = 15;
// The library stack has a fixed height, so the empty views and the card strips get the same space.
constexpr int kLibraryHeight = 180;
// Sets both the card width and the poster width, and the progress overlay is laid across the same
// width.
constexpr int kLibraryCardWidth = 100;
// Passed as-is to the file picker together with kPickQuality.
constexpr QSize kPickSize{500, 500};
constexpr int kPickQuality = 85;

// Read again on each call rather than cached, so every use sees the current configuration.
QString webBase() { return AppConfig::current().webBackendBaseUrl; }

// Returns a layout with no parent; the caller must hand it to addLayout, which takes ownership.
// The title gets stretch 1, which keeps the icon pinned to the left.
QHBoxLayout* cardHeader(QWidget* card, const QString& icon, const QString& title, const QColor& iconColor) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(ui::iconLabel(icon, 22, iconColor, card));
    row->addWidget(ui::label(title, card, 18, QFont::Bold, Qt::white), 1);
    return row;
}

// The eight-spoke bar of the strength meter: 4 high, rounded, filled to a share.
class StrengthBar : public QWidget {
public:
    explicit StrengthBar(QWidget* parent) : QWidget(parent) { setFixedHeight(4); }
    // The fill multiplies the width directly: 0.5 on a 300 px bar paints 150 px. Callers therefore
    // pass a share between 0 and 1.
    void set(double fill, const QColor& c) {
        m_fill = fill;
        m_color = c;
        update();
    }
    double fill() const { return m_fill; }

protected:
    // Draws the full translucent track first and then the coloured share over it. A radius of 2,
    // which is half the 4 px height, gives round ends.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(kWhite12));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), 2, 2);
    }

private:
    double m_fill = 0.0;
    QColor m_color;
};

// A library card: poster with rounded corners (a film box when missing),
// an optional red progress bar along its bottom, and a two-line title.
class LibraryCard : public Tappable {
public:
    // The card stores the progress but does not draw it; refreshLibrary adds a ProgressOverlay on
    // top of the 130 px poster when a progress value exists.
    LibraryCard(const MoviePtr& movie, std::optional<double> progress, QWidget* parent)
        : Tappable(parent), m_movie(movie), m_progress(progress) {
        setObjectName(QStringLiteral("libraryCard"));
        setFixedWidth(kLibraryCardWidth);
        // A movie without a title gets an empty label and an empty accessible name, not a failure.
        const QString title = movie->titulo().value_or(QString());
        setAccessibleName(title);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        m_poster = new ui::NetworkImage(this);
        m_poster->setObjectName(QStringLiteral("poster"));
        m_poster->setFixedSize(kLibraryCardWidth, 130);
        m_poster->setRadius(8);
        m_poster->setLoadingView(ui::LoadingView::Shimmer);
        m_poster->setErrorView(ui::ErrorView::GreyWithIcon, QStringLiteral("movie"), white(kWhite38));
        m_poster->setUrl(movie->imagenUrl().value_or(QString()));
        // The poster and title ignore the mouse, so presses reach the Tappable card and emit its
        // tapped signal.
        m_poster->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(m_poster);
        auto* name = ui::elidedLabel(title, this, 12, QFont::Medium, Qt::white);
        name->setObjectName(QStringLiteral("cardTitle"));
        name->setMaximumLines(2);
        name->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(name);
        v->addStretch();
    }
    const MoviePtr& movie() const { return m_movie; }
    std::optional<double> progress() const { return m_progress; }

private:
    MoviePtr m_movie;
    std::optional<double> m_progress;
    ui::NetworkImage* m_poster;
};

// The bar over the poster needs its own layer, above the image child.
class ProgressOverlay : public QWidget {
public:
    // Ignores the mouse, so a tap on the bar still counts as a tap on the card underneath.
    ProgressOverlay(QWidget* parent, double share) : QWidget(parent), m_share(share) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The full width gets a faint track, then the red part covers width × share from the left.
        // For example, 0.25 on the 100 px card paints 25 px.
        p.fillRect(rect(), white(kWhite24));
        p.fillRect(QRectF(0, 0, width() * m_share, height()), color(kRed));
    }

private:
    double m_share;
};

}  // namespace

// An avatar picture: a picked image, an address, or the placeholder, framed
// (when `framed`) in a colour with a glow.
class AvatarView : public Tappable {
public:
    // The widget is 8 px larger than the image, and the image is placed at (4,4). The spare ring
    // leaves room for the frame, the glow and the corner badges to draw outside the picture.
    AvatarView(int size, qreal radius, const QString& placeholderIcon, QWidget* parent)
        : Tappable(parent), m_size(size), m_radius(radius) {
        setFixedSize(size + 8, size + 8);
        m_image = new ui::NetworkImage(this);
        m_image->setObjectName(QStringLiteral("avatarImage"));
        m_image->setGeometry(4, 4, size, size);
        m_image->setRadius(radius);
        m_image->setLoadingView(ui::LoadingView::Grey, QColor(0x30, 0x30, 0x30));
        m_image->setErrorView(ui::ErrorView::GreyWithIcon, placeholderIcon, white(kWhite54), QColor(0x30, 0x30, 0x30));
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Clears any picked image so that paintEvent stops drawing it over the network image. The
    // address is set only when it differs, so repeated refreshes do not restart the load of the
    // same image.
    void showUrl(const QString& url) {
        m_picked = QImage();
        m_image->show();
        if (m_image->url() != url) m_image->setUrl(url);
        update();
    }
    // The picked image is painted by paintEvent itself, so the network image is hidden to keep it
    // from showing beneath.
    void showPicked(const QImage& image) {
        m_picked = image;
        m_image->hide();
        update();
    }
    void showPlaceholder() { showUrl(QString()); }
    void setFrame(std::optional<QColor> frame, bool checkBadge) {
        m_frame = frame;
        m_check = checkBadge;
        update();
    }
    void setCameraBadge(bool on) {
        m_camera = on;
        update();
    }
    // Returns an empty string while a picked image is shown, because the network image is hidden
    // then.
    QString url() const { return m_image->isVisible() ? m_image->url() : QString(); }
    bool showsPicked() const { return !m_picked.isNull(); }
    std::optional<QColor> frame() const { return m_frame; }

protected:
    // Painting order matters: first the picked image clipped to the rounded square, then the
    // frame, then the badges, so the badges sit on top.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(4, 4, m_size, m_size);
        if (!m_picked.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(square, m_radius, m_radius);
            p.save();
            p.setClipPath(clip);
            // The image is scaled to physical pixels so it stays sharp on high-density screens. It
            // is then cropped to a centred square. For example, a 500×300 pick at size 110 and
            // ratio 2 scales to about 367×220, and the source rectangle starts at x = (367−220)/2
            // = 73.5.
            const QImage scaled =
                m_picked.scaled(QSize(m_size, m_size) * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                Qt::SmoothTransformation);
            QRectF source(0, 0, scaled.width(), scaled.height());
            const qreal side = std::min(scaled.width(), scaled.height());
            source = QRectF((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
            p.drawImage(square, scaled, source);
            p.restore();
        }
        // A 6 px stroke at 35% alpha, drawn 1 px outside the square, forms the glow. The solid 3
        // px stroke on the square itself sits over its inner half.
        if (m_frame) {
            QColor glow = *m_frame;
            glow.setAlphaF(0.35f);
            p.setPen(QPen(glow, 6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(square.adjusted(-1, -1, 1, 1), m_radius + 1, m_radius + 1);
            p.setPen(QPen(*m_frame, 3));
            p.drawRoundedRect(square, m_radius, m_radius);
        }
        // Each badge is a circle of diameter d at the bottom-right corner, pushed 4 px outward so
        // it overlaps the frame, with a black ring and an icon at 60% of d.
        const auto badge = [&](const QString& icon, const QColor& fill, qreal d) {
            const QRectF r(square.right() - d + 4, square.bottom() - d + 4, d, d);
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(fill);
            p.drawEllipse(r);
            ui::paintIcon(p, r, icon, d * 0.6, Qt::white);
        };
        // Badges appear only while a frame is set. Unselected tiles, which refreshAvatars leaves
        // unframed, therefore show neither badge.
        if (m_camera && m_frame) badge(QStringLiteral("photo_camera"), *m_frame, 32);
        if (m_check && m_frame) badge(QStringLiteral("check"), *m_frame, 20);
    }
private:
    int m_size;
    qreal m_radius;
    ui::NetworkImage* m_image;
    QImage m_picked;
    std::optional<QColor> m_frame;
    bool m_check = false;
    bool m_camera = false;
};

// Order matters here. buildUi must create the preview, the tiles and the busy wrapper before
// refreshAvatars and refreshButtons use them. The initial avatar selection is read from the
// profile before the first refreshAvatars.
ProfileEditScreen::ProfileEditScreen(std::optional<QJsonObject> profile, QWidget* parent)
    : QWidget(parent), _profile(std::move(profile)) {
    setObjectName(QStringLiteral("ProfileEditScreen"));
    setAccessibleName(isCreateMode() ? QStringLiteral("Crear Perfil") : QStringLiteral("Configuración de Cuenta"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    _selectedAvatarPath = profileavatar::initialSelection(_profile);
    buildUi();
    refreshAvatars();
    refreshButtons();

    // Without an app root no provider signals are connected, and the screen only shows what it
    // built.
    if (MyApp* root = MyApp::of(this)) {
        // A sign-in change can change both the main-profile status or account type (which sets the
        // account cards) and the library contents, so both are redrawn.
        connect(&root->authProvider(), &AuthProvider::changed, this, [this] {
            refreshAccount();
            refreshLibrary();
        });
        // Only edit mode builds a library, so only edit mode listens to favourites and history.
        if (!isCreateMode()) {
            connect(&root->favoritesProvider(), &FavoritesProvider::changed, this, [this] { refreshLibrary(); });
            connect(&root->watchHistoryProvider(), &WatchHistoryProvider::changed, this, [this] { refreshLibrary(); });
        }
    }
    // In create mode neither the account holder nor the library stack is built, so these two calls
    // return at their guards.
    refreshAccount();
    refreshLibrary();
}

ProfileEditScreen::~ProfileEditScreen() = default;

void ProfileEditScreen::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new ui::AppBar(isCreateMode() ? QStringLiteral("Crear Perfil") : QStringLiteral("Configuración de Cuenta"),
                               this);
    outer->addWidget(bar);

    // Everything below the app bar scrolls. The column is centred by a stretch on each side and
    // expands up to kColumnMaxWidth.
    QWidget* content = addScrollPage(outer, this);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 8, 16, 32);
    centre->addStretch();
    auto* columnWidget = new QWidget(content);
    columnWidget->setMaximumWidth(kColumnMaxWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addWidget(columnWidget, 1);
    centre->addStretch();
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    if (!isCreateMode()) {
        MyApp* root = MyApp::of(this);
        // The address is taken once from the user signed in at build time. An empty string is
        // shown when there is no root or no user.
        const auto user = root ? root->authProvider().user() : std::nullopt;
        // One line however long the address: the column keeps its width.
        _email = ui::elidedLabel(user ? user->email : QString(), columnWidget, 14, QFont::Normal, color(kGrey));
        _email->setObjectName(QStringLiteral("email"));
        _email->setAlignment(Qt::AlignHCenter);
        column->addWidget(_email);
    }
    column->addWidget(buildProfileCard());
    if (!isCreateMode()) {
        // An empty holder whose cards are added and swapped later by refreshAccount, according to
        // main-profile status and account type.
        auto* account = new QWidget(columnWidget);
        _accountHolder = new QVBoxLayout(account);
        _accountHolder->setContentsMargins(0, 0, 0, 0);
        column->addWidget(account);
        column->addWidget(buildLibraryCard());
    }
    column->addStretch();
}

QWidget* ProfileEditScreen::buildProfileCard() {
    auto* card = new DarkCard(this);
    card->setObjectName(QStringLiteral("profileCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(12);
    v->addLayout(cardHeader(card, QStringLiteral("person"), QStringLiteral("Configuración de Perfil"), color(kRed)));

    _preview = new AvatarView(kPreviewSize, 24, QStringLiteral("person"), card);
    _preview->setObjectName(QStringLiteral("preview"));
    _preview->setAccessibleName(QStringLiteral("Cambiar foto de perfil"));
    _preview->setCameraBadge(true);
    // Tapping the big preview always opens the picker, whatever is selected.
    connect(_preview, &AvatarView::tapped, this, [this] { _pickImage(); });
    v->addWidget(_preview, 0, Qt::AlignHCenter);

    v->addWidget(ui::label(QStringLiteral("Elige un Avatar"), card, 14, QFont::DemiBold, white(kWhite70)));
    auto* strip = new QHBoxLayout;
    strip->setSpacing(8);
    // The custom tile always comes first, followed by every preset in the order the presets list
    // gives.
    const QStringList tiles = QStringList{profileavatar::kCustom} + profileavatar::presets();
    for (const QString& path : tiles) {
        auto* tile = new AvatarView(kTileSize, 14, QStringLiteral("image_search"), card);
        tile->setObjectName(path == profileavatar::kCustom ? QStringLiteral("customTile") : QStringLiteral("presetTile"));
        tile->setAccessibleName(path == profileavatar::kCustom
                                    ? QStringLiteral("Imagen propia")
                                    : profileavatar::presetName(path));
        // The path is stored on the tile so that refreshAvatars can tell for each tile which
        // avatar it stands for.
        tile->setProperty("avatarPath", path);
        // A preset tile just selects itself. The custom tile selects itself only if there is
        // something to show: a picked image, or a non-empty profile avatar_url that is not a
        // preset. Otherwise it opens the picker instead.
        connect(tile, &AvatarView::tapped, this, [this, path] {
            if (path != profileavatar::kCustom) {
                selectAvatar(path);
                return;
            }
            const QJsonValue own = _profile ? _profile->value(QStringLiteral("avatar_url")) : QJsonValue();
            const bool hasOwnImage = own.isString() && !own.toString().isEmpty() && !profileavatar::isPreset(own.toString());
            if (_pickedImage || hasOwnImage)
                selectAvatar(profileavatar::kCustom);
            else
                _pickImage();
        });
        _avatarTiles << tile;
        strip->addWidget(tile);
    }
    strip->addStretch();
    v->addLayout(strip);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(4);
    _nameField = formfields::addField(nameBlock, card, QStringLiteral("Nombre del Perfil"), QStringLiteral("Escribe un nombre..."));
    _nameField.edit->setObjectName(QStringLiteral("name"));
    _nameField.edit->setMaxLength(kNameMaxLength);
    // When editing, the field starts with the stored name. A missing or non-string nombre leaves
    // it empty.
    if (_profile) {
        const QJsonValue nombre = _profile->value(QStringLiteral("nombre"));
        _nameField.edit->setText(nombre.isString() ? nombre.toString() : QString());
    }
    _nameCounter = ui::label(QString(), card, 11, QFont::Normal, white(kWhite54));
    _nameCounter->setAlignment(Qt::AlignRight);
    nameBlock->addWidget(_nameCounter);
    // The counter counts QString length in UTF-16 units, the same unit as setMaxLength, so it
    // never exceeds the limit shown.
    const auto count = [this] {
        _nameCounter->setText(QStringLiteral("%1/%2").arg(_nameField.edit->text().size()).arg(kNameMaxLength));
    };
    connect(_nameField.edit, &QLineEdit::textChanged, this, count);
    // Called once so the counter shows 0/15, or the stored name's length, before any typing.
    count();
    v->addLayout(nameBlock);

    _saveButton = ui::makeButton(isCreateMode() ? QStringLiteral("Crear Perfil") : QStringLiteral("Guardar Cambios de Perfil"),
                                 ui::ButtonStyle::Primary, card);
    _saveButton->setObjectName(QStringLiteral("save"));
    // The busy wrapper is driven only from refreshButtons, from the _isSaving flag.
    _saveBusy = BusyButton::wrap(_saveButton);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    v->addWidget(_saveButton);
    // Deleting exists only for a profile that already exists. The red style is appended to the
    // button's current sheet rather than replacing it.
    if (!isCreateMode()) {
        _deleteButton = ui::makeButton(QStringLiteral("Eliminar Perfil"), ui::ButtonStyle::Outlined, card);
        _deleteButton->setObjectName(QStringLiteral("delete"));
        _deleteButton->setAccessibleName(QStringLiteral("Eliminar Perfil"));
        _deleteButton->setIcon(QIcon(ui::iconPixmap(QStringLiteral("delete"), 18, color(kRedAccent), devicePixelRatioF())));
        _deleteButton->setStyleSheet(_deleteButton->styleSheet() +
                                     QStringLiteral(" QPushButton { color: %1; border-color: %1; }").arg(css(kRedAccent)));
        connect(_deleteButton, &QPushButton::clicked, this, [this] { _delete(); });
        v->addWidget(_deleteButton);
    }
    return card;
}

void ProfileEditScreen::selectAvatar(const QString& path) {
    _selectedAvatarPath = path;
    refreshAvatars();
}

// Redraws the preview, the name field's colour and every tile from _selectedAvatarPath,
// _pickedPreview and the profile's avatar_url. It is cheap enough to run on every selection.
void ProfileEditScreen::refreshAvatars() {
    const QString base = webBase();
    const QString selected = _selectedAvatarPath;
    const QJsonValue ownValue = _profile ? _profile->value(QStringLiteral("avatar_url")) : QJsonValue();
    const QString own = ownValue.isString() ? ownValue.toString() : QString();
    const bool ownIsCustom = ownValue.isString() && !own.isEmpty() && !profileavatar::isPreset(own);
    const QColor frame = profileavatar::getAvatarColor(selected);

    // The preview: the preset, or the picked file, or the profile's own image.
    if (selected != profileavatar::kCustom)
        _preview->showUrl(getEditorAvatarUrl(selected, base));
    else if (!_pickedPreview.isNull())
        _preview->showPicked(_pickedPreview);
    else if (ownValue.isString())
        _preview->showUrl(getEditorAvatarUrl(own, base));
    else
        _preview->showPlaceholder();
    // The preview is always framed in the selection's colour, never with a check. This is also why
    // its camera badge is always drawn.
    _preview->setFrame(frame, false);
    // The sheet is cleared before styling, so the field's look comes from the current colour
    // alone.
    _nameField.edit->setStyleSheet(QString());
    formfields::styleField(_nameField.edit, frame);

    for (AvatarView* tile : _avatarTiles) {
        const QString path = tile->property("avatarPath").toString();
        const bool isSelected = path == selected;
        if (path == profileavatar::kCustom) {
            if (!_pickedPreview.isNull())
                tile->showPicked(_pickedPreview);
            else if (ownIsCustom)
                tile->showUrl(getEditorAvatarUrl(own, base));
            else
                tile->showPlaceholder();
        } else {
            tile->showUrl(getEditorAvatarUrl(path, base));
        }
        // Only the tile whose path equals the selection gets a frame, in its own colour, and the
        // check badge. Every other tile is unframed.
        tile->setFrame(isSelected ? std::optional<QColor>(profileavatar::getAvatarColor(path)) : std::nullopt, isSelected);
        tile->setAccessibleChoice(isSelected);
    }
}

// Save and delete share the one _isSaving flag, so neither can start while the other runs. The
// delete button exists only in edit mode.
void ProfileEditScreen::refreshButtons() {
    _saveBusy->setBusy(_isSaving);
    _saveButton->setEnabled(!_isSaving);
    if (_deleteButton) _deleteButton->setEnabled(!_isSaving);
}

// Pops only when this screen is the top page. A save that finishes after another page has been
// pushed therefore does not close that other page.
void ProfileEditScreen::closeScreen() {
    ui::Navigator* navigator = ui::Navigator::of(this);
    if (navigator && navigator->top() && navigator->top()->page() == this) navigator->pop();
}

// The picker call returns its result directly, and the screen may be destroyed before it does, so
// the QPointer is checked right after it. A missing picker is reported as an ordinary pick error.
void ProfileEditScreen::_pickImage() {
    MyApp* root = MyApp::of(this);
    engine::FilePicker* picker = root ? root->filePicker() : nullptr;
    QPointer<ProfileEditScreen> self(this);
    engine::ImagePickResult result;
    if (!picker)
        result.error = QStringLiteral("no image picker is available");
    else
        result = picker->pickImage(window(), kPickSize, kPickQuality);
    // A cancelled pick changes nothing and shows no message.
    if (!self || result.cancelled()) return;
    if (!result.image) {
        qDebug().noquote() << "Error picking image: " + result.error;
        ui::showSnackBar(this, QStringLiteral("Error al guardar: ") + errortext::withoutExceptionPrefix(result.error),
                         ui::SnackKind::Error);
        return;
    }
    // The raw bytes and file name are kept for the upload on save. The preview is decoded from the
    // same bytes. If decoding fails, _pickedPreview stays null and the views fall back to the
    // stored image or the placeholder.
    _pickedImage = result.image;
    _pickedPreview = QImage::fromData(result.image->data);
    selectAvatar(profileavatar::kCustom);
}

// Re-entrancy is blocked by _isSaving. The name is validated after trimming: "  " counts as empty
// and sets the field's error, and a valid name clears any earlier error.
QCoro::Task<void> ProfileEditScreen::_save() {
    if (_isSaving) co_return;
    const QString name = _nameField.edit->text().trimmed();
    formfields::setError(_nameField, name.isEmpty() ? QStringLiteral("El nombre no puede estar vacío") : QString());
    if (name.isEmpty()) co_return;
    MyApp* root = MyApp::of(this);
    if (!root) co_return;
    AuthProvider& auth = root->authProvider();
    QPointer<ProfileEditScreen> self(this);
    _isSaving = true;
    refreshButtons();
    try {
        // Three cases choose the avatar value. A preset is saved as its path, custom without a new
        // pick keeps the stored custom value, and a new pick is uploaded and saved as its public
        // address.
        QString avatar;
        if (_selectedAvatarPath != profileavatar::kCustom) {
            avatar = _selectedAvatarPath;
        } else if (!_pickedImage) {
            avatar = profileavatar::storedCustomAvatar(_profile);
        } else {
            const auto user = auth.user();
            backend::Client* client = backendClient();
            if (!user || !client) throw std::runtime_error("Sesión no iniciada");
            // The storage path depends on the user id, the current time in milliseconds and the
            // picked file's name. Without an extension there is no target, and the save fails with
            // a message.
            const auto target =
                profileavatar::uploadTarget(user->id, QDateTime::currentMSecsSinceEpoch(), _pickedImage->fileName);
            if (!target) throw std::runtime_error("La imagen elegida no tiene extensión");
            backend::UploadOptions options;
            options.contentType = target->contentType;
            options.cacheControl = QStringLiteral("3600");
            // With upsert off, an upload to an existing path is not overwritten. The millisecond
            // timestamp in the path keeps repeated uploads apart.
            options.upsert = false;
            const QByteArray bytes = _pickedImage->data;
            const auto uploaded = co_await client->storage().upload(profileavatar::kBucket, target->path, bytes, options);
            // Prefers the path the storage reports, falling back to the requested path when the
            // reply leaves it empty.
            avatar = client->storage().publicUrl(profileavatar::kBucket, uploaded.path.isEmpty() ? target->path : uploaded.path)
                         .toString();
        }
        // The upload awaited, so the screen may be gone. Returning here skips the flag reset,
        // which is harmless once the screen no longer exists.
        if (!self) co_return;
        // The store creates nothing without a signed-in user, and says
        // nothing: a session lost meanwhile is a failed save, not a saved one.
        if (isCreateMode() && !auth.user()) throw std::runtime_error("Sesión no iniciada");
        if (isCreateMode())
            co_await auth.createProfile(name, avatar);
        else
            co_await auth.updateProfile(profileIdText(*_profile), name, avatar);
        // On success the screen closes itself. On failure it stays open with the form intact so
        // the user can retry.
        if (self) closeScreen();
    } catch (const std::exception& e) {
        if (self)
            ui::showSnackBar(this, QStringLiteral("Error al guardar: ") + errortext::withoutExceptionPrefix(errortext::of(e)),
                             ui::SnackKind::Error);
    }
    // The busy state is reset on both success and failure, but only while the screen still exists.
    if (!self) co_return;
    _isSaving = false;
    refreshButtons();
}

void ProfileEditScreen::_delete() {
    // Ignored in create mode and during a save.
    if (_isSaving || !_profile) return;
    MyApp* root = MyApp::of(this);
    if (!root) return;
    // The account must keep at least one profile, so with one or no profiles the delete is refused
    // before any dialog opens.
    if (root->authProvider().profiles().size() <= 1) {
        ui::showSnackBar(this, QStringLiteral("No puedes eliminar el único perfil de la cuenta."), ui::SnackKind::Error);
        return;
    }
    ui::DialogOptions options;
    options.title = QStringLiteral("¿Eliminar Perfil?");
    options.message = QStringLiteral(
        "¿Estás seguro de que quieres eliminar este perfil? Se perderán todos sus favoritos e historial.");
    // Cancel answers false and Eliminar answers true. runDelete starts only on a true answer.
    options.actions = {{QStringLiteral("Cancelar"), ui::ActionStyle::Muted, QVariant(false)},
                       {QStringLiteral("Eliminar"), ui::ActionStyle::Danger, QVariant(true)}};
    ui::Dialog* dialog = ui::showDialog(this, options);
    QPointer<ProfileEditScreen> self(this);
    // The dialog can close after the screen is gone, so the callback holds a QPointer rather than
    // the raw this.
    dialog->onClosed([self](const QVariant& answer) {
        if (self && answer.toBool()) self->runDelete();
    });
}

// _isSaving is checked again because a save may have started while the confirmation dialog was
// open.
QCoro::Task<void> ProfileEditScreen::runDelete() {
    MyApp* root = MyApp::of(this);
    if (!root || _isSaving) co_return;
    QPointer<ProfileEditScreen> self(this);
    _isSaving = true;
    refreshButtons();
    try {
        co_await root->authProvider().deleteProfile(profileIdText(*_profile));
        if (self) closeScreen();
    } catch (const std::exception& e) {
        if (self) ui::showSnackBar(this, QStringLiteral("Error: ") + errortext::of(e));
    }
    if (!self) co_return;
    _isSaving = false;
    refreshButtons();
}

// ---- Account section ------------------------------------------------------

bool ProfileEditScreen::isGoogle() const {
    MyApp* root = MyApp::of(this);
    return passwordrules::isGoogleAccount(root ? root->authProvider().user() : std::nullopt);
}

// isVisibleTo(this) judges visibility relative to the screen, so the answer holds even while the
// screen itself is hidden.
bool ProfileEditScreen::showsLockedCard() const { return _lockedCard && _lockedCard->isVisibleTo(this); }
bool ProfileEditScreen::showsPasswordCard() const { return _passwordCard && _passwordCard->isVisibleTo(this); }

// Runs only in edit mode. A non-main profile gets the locked card, created once and reused, with
// the password card hidden. Without an app root the profile is treated as main.
void ProfileEditScreen::refreshAccount() {
    if (!_accountHolder) return;
    MyApp* root = MyApp::of(this);
    const bool main = !root || root->authProvider().isMainProfile();
    if (!main) {
        if (!_lockedCard) {
            _lockedCard = buildLockedCard();
            _accountHolder->addWidget(_lockedCard);
        }
        _lockedCard->show();
        if (_passwordCard) _passwordCard->hide();
        return;
    }
    if (_lockedCard) _lockedCard->hide();
    const bool google = isGoogle();
    // When the account type flips between Google sign-in and password, the card is rebuilt with
    // the other layout. This does not happen while a change is in flight, because _changePassword
    // still reads the card's fields after its await.
    if (_passwordCard && _passwordCardForGoogle != google && !_isChangingPassword) {
        // deleteLater rather than delete, since this can run inside a signal handler that the old
        // card's widgets are part of.
        _passwordCard->deleteLater();
        _passwordCard = nullptr;
    }
    if (!_passwordCard) {
        _passwordCardForGoogle = google;
        _passwordCard = buildPasswordCard();
        _accountHolder->addWidget(_passwordCard);
    }
    _passwordCard->show();
    refreshPasswordCard();
}

QWidget* ProfileEditScreen::buildLockedCard() {
    auto* card = new DarkCard(this, withOpacity(kRed, 0.08), withOpacity(kRed, 0.4));
    card->setObjectName(QStringLiteral("lockedCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(10);
    v->addLayout(cardHeader(card, QStringLiteral("lock"), QStringLiteral("Configuración de Cuenta Bloqueada"), color(kRedAccent)));
    auto* line = ui::label(QStringLiteral("Solo el perfil principal, el titular de la cuenta, puede cambiar la "
                                          "configuración y la contraseña de la cuenta."),
                           card, 13, QFont::Normal, white(kWhite70));
    line->setWordWrap(true);
    v->addWidget(line);
    card->setAccessibleName(QStringLiteral("Configuración de Cuenta Bloqueada"));
    return card;
}

QWidget* ProfileEditScreen::buildPasswordCard() {
    // The layout follows _passwordCardForGoogle, which refreshAccount sets just before calling
    // this.
    const bool google = _passwordCardForGoogle;
    auto* card = new DarkCard(this);
    card->setObjectName(QStringLiteral("passwordCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(6);
    const QString title = google ? QStringLiteral("Establecer Contraseña") : QStringLiteral("Cambiar Contraseña");
    auto* header = cardHeader(card, QStringLiteral("vpn_key"), title, color(kRed));
    v->addLayout(header);
    v->addSpacing(8);
    if (google) {
        auto* box = new QFrame(card);
        box->setObjectName(QStringLiteral("googleBox"));
        box->setStyleSheet(QStringLiteral("#googleBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(css(withOpacity(kBlueAccent, 0.12)), css(withOpacity(kBlueAccent, 0.4))));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(ui::iconLabel(QStringLiteral("shield"), 20, color(kBlueAccent), box), 0, Qt::AlignTop);
        auto* text = ui::label(QStringLiteral("Tu cuenta usa inicio de sesión con Google. Puedes crear una contraseña "
                                              "para entrar con tu correo directamente."),
                               box, 13, QFont::Normal, white(kWhite70));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        v->addWidget(box);
        v->addSpacing(8);
        // A Google account has no current-password field. The empty field struct leaves edit null,
        // which refreshPasswordCard and _changePassword both check.
        _currentField = {};
    } else {
        _currentField = formfields::addField(v, card, QStringLiteral("Contraseña Actual"), QStringLiteral("Contraseña actual"));
        _currentField.edit->setObjectName(QStringLiteral("currentPassword"));
        formfields::makePasswordField(_currentField.edit);
        v->addSpacing(8);
    }
    _newField = formfields::addField(v, card, QStringLiteral("Nueva Contraseña"), QStringLiteral("Mínimo 6 caracteres"));
    _newField.edit->setObjectName(QStringLiteral("newPassword"));
    formfields::makePasswordField(_newField.edit);
    _meter = new QWidget(card);
    auto* meter = new QVBoxLayout(_meter);
    meter->setContentsMargins(0, 6, 0, 0);
    meter->setSpacing(4);
    auto* bar = new StrengthBar(_meter);
    bar->setObjectName(QStringLiteral("strengthBar"));
    meter->addWidget(bar);
    _meterLabel = ui::label(QString(), _meter, 12, QFont::Medium, Qt::white);
    _meterLabel->setObjectName(QStringLiteral("strengthLabel"));
    meter->addWidget(_meterLabel);
    v->addWidget(_meter);
    v->addSpacing(8);
    _confirmField = formfields::addField(v, card, QStringLiteral("Confirmar Nueva Contraseña"),
                                         QStringLiteral("Repite la nueva contraseña"));
    _confirmField.edit->setObjectName(QStringLiteral("confirmPassword"));
    formfields::makePasswordField(_confirmField.edit);
    _matchLine = ui::label(QString(), card, 12, QFont::Medium, Qt::white);
    _matchLine->setObjectName(QStringLiteral("matchLine"));
    v->addWidget(_matchLine);
    v->addSpacing(12);
    _passwordButton = ui::makeButton(title, ui::ButtonStyle::Primary, card);
    _passwordButton->setObjectName(QStringLiteral("changePassword"));
    _passwordBusy = BusyButton::wrap(_passwordButton);
    v->addWidget(_passwordButton);

    // The new password and its confirmation redraw on every change; the
    // current password's field does not by itself.
    connect(_newField.edit, &QLineEdit::textChanged, this, [this] { refreshPasswordCard(); });
    connect(_confirmField.edit, &QLineEdit::textChanged, this, [this] { refreshPasswordCard(); });
    // The account type is captured at build time, so the button keeps the mode its card was built
    // for.
    connect(_passwordButton, &QPushButton::clicked, this, [this, google] { _changePassword(google); });
    return card;
}

void ProfileEditScreen::refreshPasswordCard() {
    if (!_passwordCard) return;
    // The snapshot of whether a current password is typed feeds the button's enabled state.
    _currentEnteredAtRedraw = _currentField.edit && !_currentField.edit->text().isEmpty();
    const QString typed = _newField.edit->text();
    const auto strength = passwordrules::getPasswordStrength(typed);
    // The meter is hidden whenever the strength rules give no result for the typed text.
    _meter->setVisible(strength.has_value());
    if (strength) {
        // The bar is found by the object name given in buildPasswordCard, and the cast relies on
        // that child being the StrengthBar created there.
        static_cast<StrengthBar*>(_meter->findChild<QWidget*>(QStringLiteral("strengthBar")))->set(strength->fill, strength->color);
        _meterLabel->setText(QStringLiteral("Seguridad: ") + strength->label);
        QPalette pal = _meterLabel->palette();
        pal.setColor(QPalette::WindowText, strength->color);
        _meterLabel->setPalette(pal);
    }
    const QString confirmation = _confirmField.edit->text();
    _matchLine->setVisible(!confirmation.isEmpty());
    if (!confirmation.isEmpty()) {
        const bool same = confirmation == typed;
        const QColor c = same ? color(kGreenAccent) : color(kRedAccent);
        _matchLine->setText(ui::materialGlyph(same ? QStringLiteral("check_circle") : QStringLiteral("error")) +
                            QStringLiteral("  ") +
                            (same ? QStringLiteral("Las contraseñas coinciden") : QStringLiteral("Las contraseñas no coinciden")));
        QFont f = ui::textFont(12, QFont::Medium);
        // The font lists the text family first and the icon font second, so the glyph at the start
        // renders from the icon font while the words use the text font.
        f.setFamilies({f.family(), ui::materialFont(12).family()});
        _matchLine->setFont(f);
        QPalette pal = _matchLine->palette();
        pal.setColor(QPalette::WindowText, c);
        _matchLine->setPalette(pal);
    }
    _passwordBusy->setBusy(_isChangingPassword);
    // Whether the button is enabled is decided entirely by canSubmitPasswordChange, from the busy
    // flag, both fields, the account type and the snapshot above.
    _passwordButton->setEnabled(passwordrules::canSubmitPasswordChange(_isChangingPassword, typed, confirmation,
                                                                        _passwordCardForGoogle, _currentEnteredAtRedraw));
}

// Validation here works on trimmed text: at least 6 characters, and equal to the trimmed
// confirmation. For example, "abc12 " fails with only 5. Each failure shows a message and starts
// nothing.
QCoro::Task<void> ProfileEditScreen::_changePassword(bool google) {
    if (_isChangingPassword || !_passwordCard) co_return;
    const QString newPassword = _newField.edit->text().trimmed();
    if (newPassword.size() < 6) {
        ui::showSnackBar(this, QStringLiteral("La nueva contraseña debe tener al menos 6 caracteres."), ui::SnackKind::Error);
        co_return;
    }
    if (newPassword != _confirmField.edit->text().trimmed()) {
        ui::showSnackBar(this, QStringLiteral("Las contraseñas no coinciden."), ui::SnackKind::Error);
        co_return;
    }
    // Only password accounts send the current password. Google accounts, or a card without the
    // field, send none.
    const std::optional<QString> current =
        google || !_currentField.edit ? std::nullopt : std::optional<QString>(_currentField.edit->text().trimmed());
    QPointer<ProfileEditScreen> self(this);
    _isChangingPassword = true;
    // Redrawing with the flag set shows the busy state and disables the button during the request.
    refreshPasswordCard();
    try {
        co_await passwordchange::changePassword(webBase(), newPassword, current);
        if (self) {
            // Clearing the fields fires textChanged, so the meter and match line disappear through
            // refreshPasswordCard.
            for (QLineEdit* e : {_currentField.edit, _newField.edit, _confirmField.edit})
                if (e) e->clear();
            ui::showSnackBar(this, QStringLiteral("✅ Contraseña actualizada exitosamente"), ui::SnackKind::Success);
        }
    } catch (const std::exception& e) {
        if (self)
            ui::showSnackBar(this, QStringLiteral("Error: ") + errortext::withoutExceptionPrefix(errortext::of(e)),
                             ui::SnackKind::Error);
    }
    if (!self) co_return;
    _isChangingPassword = false;
    refreshPasswordCard();
}

// ---- Library --------------------------------------------------------------

QWidget* ProfileEditScreen::buildLibraryCard() {
    auto* card = new DarkCard(this);
    card->setObjectName(QStringLiteral("libraryCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(12);
    v->addLayout(cardHeader(card, QStringLiteral("video_library"), QStringLiteral("Mi Biblioteca"), color(kRed)));
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    const auto tab = [card](const QString& name) {
        auto* b = new QPushButton(card);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(ui::textFont(13, QFont::Bold));
        b->setStyleSheet(QStringLiteral(
            "QPushButton { color: rgba(255,255,255,150); background: transparent; border: none;"
            " border-bottom: 2px solid transparent; padding: 8px 12px; }"
            " QPushButton:checked { color: white; border-bottom: 2px solid #F44336; }"));
        return b;
    };
    _favoritesTab = tab(QStringLiteral("favoritesTab"));
    _historyTab = tab(QStringLiteral("historyTab"));
    auto* group = new QButtonGroup(card);
    group->setExclusive(true);
    group->addButton(_favoritesTab, 0);
    group->addButton(_historyTab, 1);
    // Favourites is the tab shown first. refreshLibrary later keeps whichever tab is current.
    _favoritesTab->setChecked(true);
    tabs->addWidget(_favoritesTab);
    tabs->addWidget(_historyTab);
    tabs->addStretch();
    v->addLayout(tabs);
    _libraryStack = new QStackedWidget(card);
    _libraryStack->setFixedHeight(kLibraryHeight);
    v->addWidget(_libraryStack);
    connect(group, &QButtonGroup::idClicked, _libraryStack, &QStackedWidget::setCurrentIndex);
    return card;
}

// Both pages are rebuilt from the providers on every call. The current tab index is saved first
// and restored afterwards.
void ProfileEditScreen::refreshLibrary() {
    if (!_libraryStack) return;
    MyApp* root = MyApp::of(this);
    if (!root) return;
    const QList<MoviePtr> favorites = root->favoritesProvider().favoriteItems();
    const QList<WatchHistoryItem> history = library::historyEntries(root->watchHistoryProvider().history());
    _favoritesTab->setText(QStringLiteral("Favoritos (%1)").arg(favorites.size()));
    _historyTab->setText(QStringLiteral("Historial (%1)").arg(history.size()));
    _favoritesTab->setAccessibleName(_favoritesTab->text());
    _historyTab->setAccessibleName(_historyTab->text());

    // Before the first build the stack is empty and the index is −1, which the last line turns
    // into 0, the favourites tab.
    const int current = _libraryStack->currentIndex();
    while (_libraryStack->count() > 0) {
        QWidget* old = _libraryStack->widget(0);
        _libraryStack->removeWidget(old);
        // deleteLater rather than delete, since a refresh may be triggered from inside a signal
        // whose sender belongs to an old page.
        old->deleteLater();
    }
    // The view is created without a parent; addWidget on the stack takes ownership.
    const auto emptyView = [this](const QString& icon, const QString& text) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("emptyLibrary"));
        auto* l = new QVBoxLayout(w);
        l->addStretch();
        l->addWidget(ui::iconLabel(icon, 40, white(kWhite24), w), 0, Qt::AlignHCenter);
        l->addWidget(ui::label(text, w, 13, QFont::Normal, white(kWhite54)), 0, Qt::AlignHCenter);
        l->addStretch();
        return w;
    };
    const auto strip = [this](const QList<std::pair<MoviePtr, std::optional<double>>>& items) {
        auto* row = new ui::HorizontalStrip;
        row->setObjectName(QStringLiteral("libraryRow"));
        row->setSpacing(12);
        for (const auto& [movie, progress] : items) {
            auto* card = new LibraryCard(movie, progress, row->content());
            if (progress) {
                auto* bar = new ProgressOverlay(card, *progress);
                // The overlay covers the bottom 4 px of the 130 px poster (y = 126) across the
                // card's full width. raise keeps it above the poster image child.
                bar->setGeometry(0, 130 - 4, kLibraryCardWidth, 4);
                bar->raise();
            }
            // The movie is copied into the lambda so the tap still refers to it after the loop
            // variable is gone.
            const MoviePtr target = movie;
            connect(card, &LibraryCard::tapped, this, [this, target] {
                if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->push(routes::details(target));
            });
            row->addWidget(card);
        }
        // The trailing stretch keeps the cards packed at the left when they do not fill the row.
        row->row()->addStretch();
        return row;
    };
    if (favorites.isEmpty()) {
        _libraryStack->addWidget(emptyView(QStringLiteral("favorite_border"), QStringLiteral("Aún no tienes contenidos favoritos")));
    } else {
        QList<std::pair<MoviePtr, std::optional<double>>> items;
        for (const MoviePtr& m : favorites) items.append({m, std::nullopt});
        _libraryStack->addWidget(strip(items));
    }
    if (history.isEmpty()) {
        _libraryStack->addWidget(emptyView(QStringLiteral("history"), QStringLiteral("Tu historial está vacío")));
    } else {
        QList<std::pair<MoviePtr, std::optional<double>>> items;
        // Each history entry becomes a movie plus its progress. Entries without progress get no
        // bar.
        for (const WatchHistoryItem& item : history) items.append({titleFromEntry(item), library::historyProgress(item)});
        _libraryStack->addWidget(strip(items));
    }
    // The saved tab is restored after the rebuild, or favourites when the stack was empty before.
    _libraryStack->setCurrentIndex(current < 0 ? 0 : current);
}

