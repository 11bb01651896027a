/*
 * Builds two screens from fixed Spanish text and cards. TutorialsScreen stacks two focusable cards
 * made by tutorialCard: one opens the tutorial video in the native player through
 * routes::openPlayer, and the other pushes a TvPcDownloadGuideScreen onto the nearest navigator.
 * The guide screen holds a two-tab widget, Smart TV first and PC second. Each tab is a scrolling
 * column that buildGuide fills with a header card and the numbered step cards from tvSteps or
 * pcSteps. The download address inside those steps comes from the AppConfig current when the tab
 * is built.
 */
#include "app/screens/tutorials_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/config/app_config.h"
#include "app/navigation/routes.h"
#include "app/screens/screen_page.h"
#include "app/widgets/account_widgets.h"
#include "app/widgets/help_widgets.h"
#include "app/widgets/tv_focusable.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/theme.h"

using namespace ui::palette;

namespace {

// Height of each card's cover picture in pixels; the dimming box is laid over the whole picture,
// so it shares this height.
constexpr int kPictureHeight = 200;
// Corner radius shared by the card box and the picture's two top corners, so the cover follows the
// card's rounded top edge.
constexpr qreal kCardRadius = 16;

// A tutorial card: the cover (dimmed to `coverOpacity`) with `overlay` over
// it, then the title and the text.
QWidget* tutorialCard(const QString& title, const QString& text, double coverOpacity, QWidget* overlay) {
    auto* card = new helpwidgets::Box(nullptr, kCardRadius, white(0x0D), white(kWhite10));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* picture = new ui::NetworkImage(card);
    picture->setFixedHeight(kPictureHeight);
    // Only the top corners are rounded; the picture's bottom edge meets the text block square.
    picture->setRadii(kCardRadius, kCardRadius, 0, 0);
    picture->setFit(ui::ImageFit::Cover);
    picture->setLoadingView(ui::LoadingView::Grey);
    picture->setUrl(TutorialsScreen::kCover);
    // The dim layer is black with alpha 255 × (1 − coverOpacity), truncated. The video card's 0.6
    // gives int(102.0) = 102, and the guide card's 0.25 gives int(191.25) = 191, so a lower
    // coverOpacity darkens the cover more. The margin-free layout below stretches this layer over
    // the whole picture.
    auto* dim = new helpwidgets::Box(picture, 0, black(int(255 * (1.0 - coverOpacity))));
    auto* dimLayout = new QVBoxLayout(picture);
    dimLayout->setContentsMargins(0, 0, 0, 0);
    dimLayout->addWidget(dim);
    // Equal stretches above and below keep the overlay vertically centred in the dim layer, and
    // AlignCenter keeps it at its own size instead of widening it.
    auto* centre = new QVBoxLayout(dim);
    centre->addStretch();
    centre->addWidget(overlay, 0, Qt::AlignCenter);
    centre->addStretch();
    v->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 14, 16, 16);
    texts->setSpacing(8);
    auto* t = ui::label(title, card, 18, QFont::Bold, Qt::white);
    // Object names let the title and text labels be looked up by name, for example with findChild.
    t->setObjectName(QStringLiteral("cardTitle"));
    auto* d = ui::label(text, card, 13, QFont::Normal, white(0xB3));
    d->setObjectName(QStringLiteral("cardText"));
    d->setWordWrap(true);
    d->setLineHeight(1.4);
    texts->addWidget(t);
    texts->addWidget(d);
    v->addLayout(texts);
    return card;
}

}  // namespace

// Fills the fields the player reads for the tutorial. The address is baseUrl with kVideoPath
// appended and no separator added, so a baseUrl ending in "/" yields a doubled slash before the
// path.
PlayerRequest TutorialsScreen::tutorialRequest(const AppConfig& config) {
    PlayerRequest r;
    r.player = PlayerRequest::Player::Native;
    r.videoUrl = config.animeProject.baseUrl + kVideoPath;
    r.title = QStringLiteral("Cómo descargar la App");
    r.initialIndex = 0;
    r.isOffline = false;
    r.movieId = QStringLiteral("tutorial_0");
    r.imageUrl = kCover;
    r.type = QStringLiteral("tutorial");
    return r;
}

TutorialsScreen::TutorialsScreen(QWidget* parent) : QWidget(parent) {
    // blackColumn gives the screen its vertical layout. The app bar goes in first, and the scroll
    // page takes the rest. The cards then go into the page's content widget through list.
    QVBoxLayout* column = screenpage::blackColumn(this, QStringLiteral("TutorialsScreen"), QStringLiteral("Vídeo Tutoriales"));
    screenpage::titledAppBar(this, column, QStringLiteral("Vídeo Tutoriales"), Qt::white);
    QWidget* content = addScrollPage(column, this);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(24);

    // The red play badge is a 64×64 box with radius 32, half its side, so it draws as a circle
    // around the 40-pixel icon.
    auto* play = new helpwidgets::Box(nullptr, 32, color(kRed));
    play->setFixedSize(64, 64);
    auto* playLayout = new QVBoxLayout(play);
    playLayout->setContentsMargins(0, 0, 0, 0);
    playLayout->addWidget(ui::iconLabel(QStringLiteral("play_arrow"), 40, Qt::white, play), 0, Qt::AlignCenter);
    const QString videoText =
        QStringLiteral("Guía paso a paso: Busca Reelvane en Chrome, accede a la web oficial, descarga el archivo e "
                       "instala para disfrutar sin anuncios.");
    // The 0.6 here leaves this cover brighter than the guide card's 0.25, since the dim alpha
    // grows as coverOpacity falls.
    QWidget* video = tutorialCard(QStringLiteral("Cómo descargar la App"), videoText, 0.6, play);
    // The handler captures nothing and reads AppConfig::current() only when the card is activated,
    // so the video address follows the configuration in force at that moment, not at construction.
    _videoCard = new TVFocusable(video, [] { routes::openPlayer(tutorialRequest(AppConfig::current())); }, {}, 1.05, 16);
    _videoCard->setObjectName(QStringLiteral("videoCard"));
    _videoCard->setAccessibleName(QStringLiteral("Cómo descargar la App"));
    // A reader says the card's text after its title, as it says a button's description.
    _videoCard->setAccessibleDescription(videoText);

    // The guide card's overlay: a large TV icon above a smaller laptop icon, both centred in a
    // margin-free column with 4 pixels between them.
    auto* icons = new QWidget;
    auto* iconColumn = new QVBoxLayout(icons);
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->setSpacing(4);
    iconColumn->addWidget(ui::iconLabel(QStringLiteral("tv"), 56, color(kRedAccent), icons), 0, Qt::AlignCenter);
    iconColumn->addWidget(ui::iconLabel(QStringLiteral("laptop_windows"), 36, Qt::white, icons), 0, Qt::AlignCenter);
    const QString guideText =
        QStringLiteral("Guía de instalación paso a paso para ver tus contenidos favoritos cómodamente en tu televisor "
                       "(Android/Fire TV) o computadora Windows.");
    QWidget* guide = tutorialCard(QStringLiteral("Instalar en Smart TV y PC"), guideText, 0.25, icons);
    // The card owns the handler, which could run after this screen is gone. The guarded pointer
    // turns that case into a no-op and gives Navigator::of a live widget to search from.
    QPointer<TutorialsScreen> self(this);
    _guideCard = new TVFocusable(
        guide,
        [self] {
            if (!self) return;
            // Each activation pushes a fresh guide screen. Nothing happens when no navigator is
            // found for this screen.
            if (ui::Navigator* nav = ui::Navigator::of(self)) nav->push(new TvPcDownloadGuideScreen);
        },
        {}, 1.05, 16);
    _guideCard->setObjectName(QStringLiteral("guideCard"));
    _guideCard->setAccessibleName(QStringLiteral("Instalar en Smart TV y PC"));
    _guideCard->setAccessibleDescription(guideText);

    // Video card first, then the guide card. The trailing stretch keeps both at the top when the
    // page is taller than they are.
    list->addWidget(_videoCard);
    list->addWidget(_guideCard);
    list->addStretch(1);
}

// ------------------------------------------------------------------ the guide

QString TvPcDownloadGuideScreen::downloadPage(const AppConfig& config) {
    // Appends the fixed path and fragment to siteBaseUrl with no separator, so the result depends
    // on how siteBaseUrl ends.
    return config.siteBaseUrl + QStringLiteral("/descargar#descargas");
}

// Four steps in display order. buildGuide numbers the cards from their position, so reordering
// this list renumbers them. The download address is spliced into the third step's text, between
// fixed lines.
QList<TvPcDownloadGuideScreen::Step> TvPcDownloadGuideScreen::tvSteps(const AppConfig& config) {
    const QString page = downloadPage(config);
    return {
        {QStringLiteral("download_for_offline"), QStringLiteral("Descargar la App 'Downloader'"),
         QStringLiteral("Ve al buscador de aplicaciones de tu televisor (Google Play Store o Amazon Appstore), escribe "
                        "Downloader e instala la aplicación oficial (tiene un icono naranja).")},
        {QStringLiteral("admin_panel_settings"), QStringLiteral("Activar Fuentes Desconocidas"),
         QStringLiteral("1. Ve a los Ajustes de tu TV > Preferencias del dispositivo > Información.\n"
                        "2. Busca la sección 'Compilación' y presiona el botón de confirmación de tu control remoto 7 "
                        "veces seguidas hasta ver el aviso: 'Ya eres desarrollador'.\n"
                        "3. Regresa a Ajustes > Seguridad y restricciones > Instalar aplicaciones desconocidas.\n"
                        "4. Selecciona 'Downloader' y activa su casilla para conceder permisos.")},
        {QStringLiteral("link"), QStringLiteral("Ingresar el Enlace de Descarga"),
         QStringLiteral("Abre la aplicación Downloader e ingresa en el buscador de la app el siguiente enlace exacto:\n\n"
                        "👉 ") +
             page +
             QStringLiteral("\n\nPresiona 'Go', entra al sitio y elige la versión para Smart TV para iniciar la descarga "
                            "del instalador APK.")},
        {QStringLiteral("check_circle"), QStringLiteral("Instalar y Disfrutar"),
         QStringLiteral("Una vez finalice la descarga del archivo APK, se abrirá el asistente automáticamente. Elige la "
                        "opción 'Instalar'. Una vez completado, podrás abrir Reelvane desde el menú principal de tu "
                        "televisión.")},
    };
}

// Same shape as tvSteps, also four steps. Here the download address sits in the first step, the
// one that sends the user to the site.
QList<TvPcDownloadGuideScreen::Step> TvPcDownloadGuideScreen::pcSteps(const AppConfig& config) {
    const QString page = downloadPage(config);
    return {
        {QStringLiteral("language"), QStringLiteral("Acceder al Sitio Web de Descargas"),
         QStringLiteral("Entra a tu navegador web habitual (Google Chrome, Edge, etc.) y dirígete al sitio de descargas "
                        "oficial en:\n\n👉 ") +
             page + QStringLiteral("\n\nAhí podrás elegir la versión que necesites: Smart TV, PC o Móvil.")},
        {QStringLiteral("file_download"), QStringLiteral("Descargar el Instalador para PC"),
         QStringLiteral("Haz clic sobre el botón que dice 'Descargar para Windows (.exe)'. El archivo instalador se "
                        "guardará automáticamente en tu carpeta de Descargas.")},
        {QStringLiteral("security_update"), QStringLiteral("Instalar la Aplicación"),
         QStringLiteral("1. Haz doble clic en el archivo .exe descargado para iniciarlo.\n"
                        "2. Si Windows SmartScreen muestra una advertencia de aplicación desconocida, haz clic en 'Más "
                        "información' y luego presiona 'Ejecutar de todas formas' (esto ocurre porque es una app "
                        "totalmente nueva).\n"
                        "3. Confirma la instalación rápida en pantalla.")},
        {QStringLiteral("stars"), QStringLiteral("Abrir e Iniciar Sesión"),
         QStringLiteral("Se creará un acceso directo en tu Escritorio. Haz doble clic sobre él para abrir Reelvane. "
                        "Ingresa con tus credenciales y ¡listo!")},
    };
}

TvPcDownloadGuideScreen::TvPcDownloadGuideScreen(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column =
        screenpage::blackColumn(this, QStringLiteral("TvPcDownloadGuideScreen"), QStringLiteral("Guía de Descarga"));
    auto* bar = screenpage::titledAppBar(this, column, QStringLiteral("Guía de Descarga"), Qt::white);
    // Used both for the app bar's palette and as the last argument to makeTabs, so the bar and the
    // tab strip share one near-black shade.
    const QColor nearBlack(0x0D, 0x0D, 0x0D);
    // App bars draw no fill of their own (a translucent background, so no
    // system background either): this one fills itself, or what lay there
    // before shows through it.
    bar->setAttribute(Qt::WA_TranslucentBackground, false);
    bar->setAttribute(Qt::WA_NoSystemBackground, false);
    // autoFillBackground paints the palette's Window role, so that role is set to near-black right
    // below.
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, nearBlack);
    bar->setPalette(pal);
    const QColor lightGrey(0xBD, 0xBD, 0xBD);
    // The tab widget is kept in _tabController so tabs() can return it.
    _tabController = helpwidgets::makeTabs(this, color(kRed), lightGrey, color(kRed), 13, nearBlack);
    // Tabs are added in order, TV at index 0 and PC at index 1. Selecting index 0 below opens the
    // TV guide first.
    helpwidgets::addTab(_tabController, _buildTvGuide(), QStringLiteral("tv"), QStringLiteral("Smart TV 📺"), lightGrey);
    helpwidgets::addTab(_tabController, _buildPcGuide(), QStringLiteral("laptop_windows"), QStringLiteral("PC / Windows 💻"),
                        lightGrey);
    _tabController->setCurrentIndex(0);
    // Stretch factor 1 gives the tabs all the height below the app bar.
    column->addWidget(_tabController, 1);
}

QWidget* TvPcDownloadGuideScreen::_buildTvGuide() {
    // Reads AppConfig::current() once, while the screen is built, so the download address in the
    // step texts stays as it was then.
    return buildGuide(QStringLiteral("tvGuide"),
                      _buildHeaderCard(QStringLiteral("Sigue estos sencillos pasos guiados para instalar Reelvane en tu "
                                                      "televisor."),
                                       QStringLiteral("tv"), QStringLiteral("(Android TV / Fire TV Stick)"),
                                       QStringLiteral("Instalación en Smart TV")),
                      tvSteps(AppConfig::current()));
}

QWidget* TvPcDownloadGuideScreen::_buildPcGuide() {
    return buildGuide(QStringLiteral("pcGuide"),
                      _buildHeaderCard(QStringLiteral("Disfruta de todo el catálogo directamente en tu pantalla de "
                                                      "computadora."),
                                       QStringLiteral("laptop_windows"), QStringLiteral("(Sistemas Windows)"),
                                       QStringLiteral("Instalación en PC / Computadora")),
                      pcSteps(AppConfig::current()));
}

// scrollColumn sets up a scrolling column in tab and returns its layout. The layout's parent
// widget is the scrolled content, which becomes the parent of the header and of every step card,
// since their builders create them without a parent.
QWidget* TvPcDownloadGuideScreen::buildGuide(const QString& objectName, QWidget* header, const QList<Step>& steps) {
    auto* tab = new QWidget;
    tab->setObjectName(objectName);
    QVBoxLayout* list = helpwidgets::scrollColumn(tab, QMargins(16, 20, 16, 20));
    QWidget* content = list->parentWidget();
    header->setParent(content);
    list->addWidget(header);
    list->addSpacing(20);
    // Spacing goes only between cards: 20 after the header, then 16 before each card after the
    // first. Steps are numbered from 1, so three steps read 1, 2, 3. An empty list leaves only the
    // header and the stretch.
    for (int i = 0; i < steps.size(); ++i) {
        if (i > 0) list->addSpacing(16);
        QWidget* card = _buildStepCard(steps[i].description, steps[i].icon, i + 1, steps[i].title);
        card->setParent(content);
        list->addWidget(card);
    }
    list->addStretch(1);
    return tab;
}

// A rounded box with a transparent fill and a translucent red outline, painted with a gradient
// from red at 20% opacity to near-black. The icon sits on the left; the title, subtitle and
// wrapped description sit on the right.
QWidget* TvPcDownloadGuideScreen::_buildHeaderCard(const QString& description, const QString& icon,
                                                   const QString& subtitle, const QString& title) {
    auto* card = new helpwidgets::Box(nullptr, 16, Qt::transparent, withOpacity(kRed, 0.35));
    card->setGradient(withOpacity(kRed, 0.2), QColor(0x12, 0x12, 0x12));
    card->setObjectName(QStringLiteral("headerCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(ui::iconLabel(icon, 44, color(kRedAccent), card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // Baseline alignment puts the 16-point title and the 11-point subtitle on one text line, even
    // though their heights differ.
    titleRow->addWidget(ui::label(title, card, 16, QFont::Bold, Qt::white), 0, Qt::AlignBaseline);
    titleRow->addWidget(ui::label(subtitle, card, 11, QFont::Normal, color(kGrey)), 0, Qt::AlignBaseline);
    titleRow->addStretch();
    texts->addLayout(titleRow);
    auto* d = ui::label(description, card, 12.5, QFont::Normal, QColor(0xBD, 0xBD, 0xBD));
    d->setWordWrap(true);
    texts->addWidget(d);
    // Stretch 1 gives the text column the width left after the icon, so the description wraps
    // within it.
    row->addLayout(texts, 1);
    return card;
}

QWidget* TvPcDownloadGuideScreen::_buildStepCard(const QString& description, const QString& icon, int stepNumber,
                                                 const QString& title) {
    auto* card = new helpwidgets::Box(nullptr, 16, QColor(0x12, 0x12, 0x12), white(kWhite10));
    card->setObjectName(QStringLiteral("stepCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    // The number badge is a fixed 32×32 rounded square parented to the card, with the step number
    // centred in it by a margin-free layout.
    auto* badge = new helpwidgets::Box(card, 10, withOpacity(kRed, 0.15), withOpacity(kRed, 0.4));
    badge->setFixedSize(32, 32);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* number = ui::label(QString::number(stepNumber), badge, 14, QFont::Bold, color(kRedAccent));
    number->setAlignment(Qt::AlignCenter);
    badgeLayout->addWidget(number);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(ui::iconLabel(icon, 16, withOpacity(kRedAccent, 0.7), card));
    auto* t = ui::label(title, card, 14, QFont::Bold, Qt::white);
    t->setObjectName(QStringLiteral("stepTitle"));
    // Stretch 1 lets the title take the rest of the row, so the icon stays at its own size.
    titleRow->addWidget(t, 1);
    texts->addLayout(titleRow);
    // Plain text: the download address in it is read, never followed.
    auto* d = ui::label(description, card, 12.5, QFont::Normal, color(kGrey));
    d->setObjectName(QStringLiteral("stepText"));
    d->setWordWrap(true);
    d->setLineHeight(1.55);
    // No link opening and no text interaction: the description cannot be clicked, selected or
    // focused.
    d->setOpenExternalLinks(false);
    d->setTextInteractionFlags(Qt::NoTextInteraction);
    texts->addWidget(d);
    row->addLayout(texts, 1);
    return card;
}
