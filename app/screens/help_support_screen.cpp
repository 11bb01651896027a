/*
 * Builds a three-tab help page: a contact form that stores a support message in the backend's
 * support table, a page of documentation links and a page of social links. The contact tab stacks
 * a form page over a sent page. redrawContact derives the shown page, the sign-in card or sender
 * line and the send button's look from the auth provider's user and the _isSent and _isSending
 * flags, and it reruns on every provider change. _submitForm checks sign-in and message length,
 * inserts a record built by supportRecord, then flips the flags. All links go through _launchUrl.
 */
#include "app/screens/help_support_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/navigation/routes.h"
#include "app/services/api_service.h"
#include "app/services/backend_client.h"
#include "app/utils/error_text.h"
#include "app/utils/stream_address.h"
#include "app/screens/screen_page.h"
#include "app/widgets/account_widgets.h"
#include "app/widgets/help_widgets.h"
#include "backend/client.h"
#include "engine/services/url_launcher.h"
#include "ui/accessibility.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

// Only _launchUrl writes to this category, logging a failed open at debug level.
Q_LOGGING_CATEGORY(lcHelp, "reelvane.help")

using namespace ui::palette;

namespace {

// Length in milliseconds of a chip's change between its plain and selected look.
constexpr int kChipAnimationMs = 200;
// Backend table that support records are inserted into.
const QString kSupportTable = QStringLiteral("support_messages");

// A scrolling page with 20 px of margin; returns its column.
QVBoxLayout* scrollPage(QWidget* tab) { return helpwidgets::scrollColumn(tab, QMargins(20, 20, 20, 20)); }

// An icon and a bold title over a grey text, in a faint card.
QWidget* headerCard(QWidget* parent, const QString& icon, const QColor& iconColor, const QString& title,
                    const QString& text) {
    auto* card = new helpwidgets::Box(parent, 16, white(0x0D), white(kWhite10));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(ui::iconLabel(icon, 36, iconColor, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* t = ui::label(title, card, 16, QFont::Bold, Qt::white);
    t->setWordWrap(true);
    auto* d = ui::label(text, card, 13, QFont::Normal, color(kGrey));
    d->setWordWrap(true);
    texts->addWidget(t);
    texts->addWidget(d);
    row->addLayout(texts, 1);
    return card;
}

// Blends each channel, alpha included, linearly: t=0 gives a, t=1 gives b, and a red of 0 against
// 1 at t=0.5 gives 0.5.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The chip's look at `t` (0 plain, 1 selected).
QString chipStyle(double t) {
    // Colours blend continuously, but the border width jumps from 1 to 1.5 px once t passes 0.5;
    // for example, t=0.6 gives 1.5 px.
    const QColor fill = mix(white(0x0D), withOpacity(kRed, 0.15), t);
    const QColor border = mix(white(kWhite10), color(kRedAccent), t);
    return QStringLiteral("#chip { background: %1; border: %2px solid %3; border-radius: 12px; }")
        .arg(css(fill))
        .arg(t > 0.5 ? 1.5 : 1.0)
        .arg(css(border));
}

}  // namespace

// Built once and shared; value is what gets stored with the message, and label is what the chip
// shows.
const QList<HelpSupportScreen::MessageType>& HelpSupportScreen::messageTypes() {
    static const QList<MessageType> types{
        {QStringLiteral("sugerencia"), QStringLiteral("💡 Sugerencia")},
        {QStringLiteral("queja"), QStringLiteral("\u26A0\uFE0F Queja")},
        {QStringLiteral("pregunta"), QStringLiteral("❓ Pregunta")},
    };
    return types;
}

// Each anchor is appended after "/docs#" to form the topic's address.
const QList<HelpSupportScreen::DocTopic>& HelpSupportScreen::docTopics() {
    static const QList<DocTopic> topics{
        {QStringLiteral("🚀"), QStringLiteral("Cómo empezar"), QStringLiteral("empezar")},
        {QStringLiteral("👤"), QStringLiteral("Crear cuenta y perfiles"), QStringLiteral("perfiles")},
        {QStringLiteral("🎬"), QStringLiteral("Ver películas y series"), QStringLiteral("contenido")},
        {QStringLiteral("📥"), QStringLiteral("Descargas"), QStringLiteral("descargas")},
        {QStringLiteral("❓"), QStringLiteral("Preguntas frecuentes"), QStringLiteral("faq")},
    };
    return topics;
}

QList<HelpSupportScreen::SocialCard> HelpSupportScreen::socialCards(const AppConfig& config) {
    const SocialLinks& s = config.socialLinks;
    return {
        {s.shortVideo.name, s.shortVideo.handle, s.shortVideo.url, ui::Brand::ShortVideo, 0xFFEE1D52},
        {QStringLiteral("WhatsApp"), QStringLiteral("Comunidad / Grupo Oficial"), s.whatsapp.url, ui::Brand::WhatsApp,
         0xFF25D366},
        {QStringLiteral("Telegram"), s.telegram.handle, s.telegram.url, ui::Brand::Telegram, 0xFF0088CC},
        {QStringLiteral("Discord"), QStringLiteral("Servidor Oficial Reelvane"), s.discord.url, ui::Brand::Discord,
         0xFF5865F2},
        {QStringLiteral("Instagram"), s.instagram.handle, s.instagram.url, ui::Brand::Instagram, 0xFFE1306C},
        {QStringLiteral("Sitio Web Oficial"), QStringLiteral("www.") + config.siteDisplayHost, config.siteBaseUrl,
         ui::Brand::Globe, kRedAccent},
    };
}

// Counts the trimmed text in UTF-16 units: "  hola  " trims to 4 and fails, while ten or more
// characters pass.
bool HelpSupportScreen::isValidMessage(const QString& text) { return text.trimmed().size() >= 10; }

// The name falls back from the profile's "nombre" to the user's full_name metadata and then to
// "Usuario". Without a user, the id is "anonymous" and the email is empty. The message is stored
// trimmed and marked pending.
backend::JsonMembers HelpSupportScreen::supportRecord(const std::optional<backend::User>& user,
                                                      const std::optional<QJsonObject>& profile,
                                                      const QString& type, const QString& message) {
    QString name = profile ? profile->value(QStringLiteral("nombre")).toString() : QString();
    if (name.isEmpty() && user) name = user->userMetadata.value(QStringLiteral("full_name")).toString();
    if (name.isEmpty()) name = QStringLiteral("Usuario");
    return {
        {QStringLiteral("user_id"), user ? user->id : QStringLiteral("anonymous")},
        {QStringLiteral("user_email"), user ? user->email : QString()},
        {QStringLiteral("user_name"), name},
        {QStringLiteral("message_type"), type},
        {QStringLiteral("message"), message.trimmed()},
        {QStringLiteral("status"), QStringLiteral("pending")},
    };
}

// Unlike supportRecord, this skips the user metadata and falls straight back to a fixed label.
QString HelpSupportScreen::senderName(const std::optional<QJsonObject>& profile) {
    const QString name = profile ? profile->value(QStringLiteral("nombre")).toString() : QString();
    return name.isEmpty() ? QStringLiteral("Usuario Autenticado") : name;
}

// The widgets must exist before redrawContact touches them. Without an app instance nothing is
// connected, and the page shows the signed-out state.
HelpSupportScreen::HelpSupportScreen(QWidget* parent) : QWidget(parent) {
    buildUi();
    if (MyApp* root = MyApp::instance())
        connect(&root->authProvider(), &AuthProvider::changed, this, &HelpSupportScreen::redrawContact);
    redrawContact();
}

HelpSupportScreen::~HelpSupportScreen() = default;

void HelpSupportScreen::buildUi() {
    QVBoxLayout* column =
        screenpage::blackColumn(this, QStringLiteral("HelpSupportScreen"), QStringLiteral("Soporte & Ayuda"));
    ui::AppBar* bar = screenpage::titledAppBar(this, column, QStringLiteral("Soporte & Ayuda"), Qt::white);
    // Restyles the app bar's child label named "title" with a 20 px bold font.
    bar->findChild<QLabel*>(QStringLiteral("title"))->setFont(ui::textFont(20, QFont::Bold));

    // Tabs are added in order, so Contacto, Docs and Redes sit at indexes 0, 1 and 2.
    _tabController = helpwidgets::makeTabs(this, Qt::white, white(kWhite38), color(kRed), 14);
    helpwidgets::addTab(_tabController, _buildContactTab(), QStringLiteral("chat_bubble"), QStringLiteral("Contacto"),
                        Qt::white);
    helpwidgets::addTab(_tabController, _buildDocsTab(), QStringLiteral("menu_book"), QStringLiteral("Docs"), Qt::white);
    helpwidgets::addTab(_tabController, _buildSocialTab(), QStringLiteral("people"), QStringLiteral("Redes"), Qt::white);
    _tabController->setCurrentIndex(0);
    column->addWidget(_tabController, 1);
    // Runs after every chip exists, so each chip label gets the font and colour that match the
    // current type.
    setMessageType(_messageType);
}

QWidget* HelpSupportScreen::_buildContactTab() {
    auto* tab = new QWidget;
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    _contactStack = new QStackedWidget(tab);
    outer->addWidget(_contactStack);

    // The form.
    auto* formPage = new QWidget;
    QVBoxLayout* column = scrollPage(formPage);
    // scrollPage returns a column laid out on the scroll content, and the form's widgets are
    // parented to that content.
    QWidget* content = column->parentWidget();

    _signInCard = new helpwidgets::Box(content, 12, withOpacity(kAmber, 0.1), withOpacity(kAmber, 0.5));
    _signInCard->setObjectName(QStringLiteral("signInCard"));
    {
        auto* row = new QHBoxLayout(_signInCard);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        row->addWidget(ui::iconLabel(QStringLiteral("warning"), 28, color(kAmber), _signInCard));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::label(QStringLiteral("Sesión requerida"), _signInCard, 15, QFont::Bold, color(kAmber)));
        auto* t = ui::label(QStringLiteral("Inicia sesión para poder enviar quejas o sugerencias."), _signInCard, 13,
                            QFont::Normal, white(0xB3));
        t->setWordWrap(true);
        texts->addWidget(t);
        row->addLayout(texts, 1);
        auto* enter = new QPushButton(QStringLiteral("Entrar"), _signInCard);
        enter->setObjectName(QStringLiteral("enterButton"));
        enter->setAccessibleName(QStringLiteral("Entrar"));
        enter->setCursor(Qt::PointingHandCursor);
        enter->setFont(ui::textFont(14, QFont::Bold));
        enter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border: none;"
                                            " border-radius: 8px; padding: 8px 16px; }")
                                 .arg(css(kAmber)));
        connect(enter, &QPushButton::clicked, this, &HelpSupportScreen::openAuth);
        row->addWidget(enter);
    }
    column->addWidget(_signInCard);
    column->addSpacing(16);

    column->addWidget(headerCard(content, QStringLiteral("support_agent"), color(kRedAccent),
                                 QStringLiteral("Atención al Cliente & Feedback"),
                                 QStringLiteral("Déjanos tus quejas, sugerencias o preguntas")));
    column->addSpacing(24);

    column->addWidget(ui::label(QStringLiteral("Tipo de mensaje"), content, 15, QFont::Bold, Qt::white));
    column->addSpacing(10);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const MessageType& type : messageTypes()) chips->addWidget(_buildTypeChip(type), 1);
    column->addLayout(chips);
    column->addSpacing(20);

    _senderLine = new QWidget(content);
    {
        auto* row = new QHBoxLayout(_senderLine);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(ui::iconLabel(QStringLiteral("account_circle"), 18, color(kGrey), _senderLine));
        _senderText = ui::elidedLabel(QString(), _senderLine, 13, QFont::Normal, color(kGrey));
        _senderText->setObjectName(QStringLiteral("senderLine"));
        row->addWidget(_senderText, 1);
    }
    column->addWidget(_senderLine);
    column->addSpacing(16);

    column->addWidget(ui::label(QStringLiteral("Tu mensaje *"), content, 15, QFont::Bold, Qt::white));
    column->addSpacing(10);
    _messageController = new QPlainTextEdit(content);
    _messageController->setObjectName(QStringLiteral("messageField"));
    _messageController->setAccessibleName(QStringLiteral("Tu mensaje"));
    _messageController->setPlaceholderText(QStringLiteral("Cuéntanos tu queja, duda o sugerencia..."));
    _messageController->setFont(ui::textFont(15));
    _messageController->setTabChangesFocus(true);
    const int lineHeight = _messageController->fontMetrics().lineSpacing();
    // Five text lines plus 28 px for padding and border; a 20 px line spacing gives 128 px.
    _messageController->setFixedHeight(lineHeight * 5 + 28);
    column->addWidget(_messageController);
    _fieldError = ui::label(QString(), content, 12, QFont::Normal, color(kRed));
    _fieldError->setObjectName(QStringLiteral("fieldError"));
    _fieldError->hide();
    column->addSpacing(4);
    column->addWidget(_fieldError);
    // Called once both the field and the error label exist, so the field starts with its normal
    // border.
    setFieldError({});
    column->addSpacing(24);

    _sendButton = new QPushButton(content);
    _sendButton->setObjectName(QStringLiteral("sendButton"));
    _sendButton->setCursor(Qt::PointingHandCursor);
    _sendButton->setMinimumHeight(52);
    _sendButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; }"
                                              " QPushButton:disabled { background: %2; }")
                                   .arg(css(kRed), css(withOpacity(kRed, 0.5))));
    {
        // The icon, spinner and label live in a layout inside the button and ignore the mouse, so
        // clicks still reach the button.
        auto* row = new QHBoxLayout(_sendButton);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(10);
        row->addStretch();
        _sendIcon = ui::iconLabel(QStringLiteral("send"), 20, Qt::white, _sendButton);
        _sendSpinner = new ui::Spinner(_sendButton, 20, Qt::white, 2.0);
        _sendLabel = ui::label(QString(), _sendButton, 16, QFont::Bold, Qt::white);
        for (QWidget* w : {static_cast<QWidget*>(_sendIcon), static_cast<QWidget*>(_sendSpinner),
                           static_cast<QWidget*>(_sendLabel)}) {
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(w);
        }
        row->addStretch();
    }
    // The coroutine's task is dropped; it runs on its own until its first co_await and resumes
    // when the request ends.
    connect(_sendButton, &QPushButton::clicked, this, [this] { _submitForm(); });
    column->addWidget(_sendButton);
    column->addStretch(1);
    // Form page at index 0 and sent page at index 1, which is the order redrawContact picks by.
    _contactStack->addWidget(formPage);

    // The sent view.
    auto* sentPage = new QWidget;
    auto* sent = new QVBoxLayout(sentPage);
    sent->setContentsMargins(20, 40, 20, 20);
    sent->setSpacing(0);
    sent->addStretch();
    auto* circle = new helpwidgets::Box(sentPage, 50, withOpacity(kGreen, 0.15));
    circle->setFixedSize(100, 100);
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->addWidget(ui::iconLabel(QStringLiteral("check_circle"), 64, color(kGreen), circle), 0, Qt::AlignCenter);
    sent->addWidget(circle, 0, Qt::AlignHCenter);
    sent->addSpacing(24);
    auto* done = ui::label(QStringLiteral("¡Mensaje enviado!"), sentPage, 24, QFont::Bold, Qt::white);
    done->setAlignment(Qt::AlignCenter);
    sent->addWidget(done);
    sent->addSpacing(12);
    auto* note = ui::label(QStringLiteral("Tu sugerencia/queja fue enviada al administrador.\nLo revisaremos pronto."),
                           sentPage, 15, QFont::Normal, color(kGrey));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    sent->addWidget(note);
    sent->addSpacing(24);
    auto* again = ui::makeButton(QStringLiteral("Enviar otro mensaje"), ui::ButtonStyle::Text, sentPage);
    again->setObjectName(QStringLiteral("sendAnotherButton"));
    again->setIcon(QIcon(ui::iconPixmap(QStringLiteral("refresh"), 20, color(kRed), devicePixelRatioF())));
    connect(again, &QPushButton::clicked, this, &HelpSupportScreen::sendAnother);
    sent->addWidget(again, 0, Qt::AlignHCenter);
    sent->addStretch(2);
    _contactStack->addWidget(sentPage);
    return tab;
}

QWidget* HelpSupportScreen::_buildTypeChip(const MessageType& type) {
    // The chip's "look" property holds its current position between plain (0) and selected (1),
    // which setMessageType reads to start its animation.
    auto* chip = new Tappable;
    chip->setObjectName(QStringLiteral("chip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // Named by its word, without the emoji; one choice of the message's type.
    chip->setAccessibleName(ui::spokenText(type.label));
    chip->setProperty("value", type.value);
    chip->setMinimumHeight(44);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 8, 6, 8);
    auto* text = ui::label(type.label, chip, 13, QFont::Normal, color(kGrey));
    text->setObjectName(QStringLiteral("chipLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    const bool on = type.value == _messageType;
    chip->setAccessibleChoice(on);
    chip->setStyleSheet(chipStyle(on ? 1.0 : 0.0));
    chip->setProperty("look", on ? 1.0 : 0.0);
    const QString value = type.value;
    // The value is copied into the lambda so the tap does not depend on the type entry.
    connect(chip, &Tappable::tapped, this, [this, value] { setMessageType(value); });
    _chips.append({type.value, chip});
    return chip;
}

// Label font and colour switch at once, while the background animates from the chip's current look
// to its target. A tap mid-animation therefore starts from the partial value.
void HelpSupportScreen::setMessageType(const QString& value) {
    _messageType = value;
    for (const auto& [chipValue, chip] : _chips) {
        const bool on = chipValue == _messageType;
        if (auto* tap = qobject_cast<Tappable*>(chip)) tap->setAccessibleChoice(on);
        auto* text = chip->findChild<QLabel*>(QStringLiteral("chipLabel"));
        text->setFont(ui::textFont(13, on ? QFont::Bold : QFont::Normal));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(on ? kRedAccent : kGrey)));
        const double from = chip->property("look").toDouble();
        const double to = on ? 1.0 : 0.0;
        // qFuzzyCompare cannot compare against zero, so both sides are shifted by 1.0. Chips
        // already at their target start no animation.
        if (qFuzzyCompare(from + 1.0, to + 1.0)) continue;
        // Parented to the chip and deleted when it stops, so a destroyed chip takes its animation
        // with it.
        auto* anim = new QVariantAnimation(chip);
        anim->setDuration(kChipAnimationMs);
        anim->setStartValue(from);
        anim->setEndValue(to);
        QWidget* target = chip;
        connect(anim, &QVariantAnimation::valueChanged, target, [target](const QVariant& v) {
            target->setProperty("look", v.toDouble());
            target->setStyleSheet(chipStyle(v.toDouble()));
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

QWidget* HelpSupportScreen::_buildDocsTab() {
    auto* tab = new QWidget;
    QVBoxLayout* column = scrollPage(tab);
    QWidget* content = column->parentWidget();
    const AppConfig& config = AppConfig::current();

    // tappableBox returns the tap target and the box inside it that receives the content.
    auto [header, box] = helpwidgets::tappableBox(QStringLiteral("docsHeader"), QStringLiteral("Centro de Ayuda Reelvane"),
                                                  16, color(kRed), Qt::transparent, content);
    box->setGradient(QColor(0xB7, 0x1C, 0x1C), color(kRed));
    {
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(20, 20, 20, 20);
        v->setSpacing(10);
        v->addWidget(ui::iconLabel(QStringLiteral("book"), 40, Qt::white, box));
        v->addWidget(ui::label(QStringLiteral("Centro de Ayuda Reelvane"), box, 20, QFont::Bold, Qt::white));
        auto* text = ui::label(QStringLiteral("Encuentra respuestas a todas tus preguntas en nuestra documentación oficial (") +
                                   config.siteBaseUrl + QStringLiteral("/docs)."),
                               box, 14, QFont::Normal, white(0xE6));
        text->setWordWrap(true);
        v->addWidget(text);
        auto* pill = new helpwidgets::Box(box, 20, Qt::white);
        auto* pr = new QHBoxLayout(pill);
        pr->setContentsMargins(16, 8, 16, 8);
        pr->setSpacing(6);
        pr->addWidget(ui::label(QStringLiteral("Abrir ") + config.siteDisplayHost + QStringLiteral("/docs"), pill, 14,
                                QFont::Bold, color(kRed)));
        pr->addWidget(ui::iconLabel(QStringLiteral("open_in_new"), 16, color(kRed), pill));
        v->addWidget(pill, 0, Qt::AlignLeft);
    }
    // Tapping the header opens siteBaseUrl followed by "/docs".
    const QString docs = config.siteBaseUrl + QStringLiteral("/docs");
    connect(header, &Tappable::tapped, this, [this, docs] { _launchUrl(docs); });
    column->addWidget(header);
    column->addSpacing(24);
    column->addWidget(ui::label(QStringLiteral("Temas de ayuda"), content, 17, QFont::Bold, Qt::white));
    column->addSpacing(12);
    for (const DocTopic& topic : docTopics()) {
        column->addWidget(_buildDocItem(topic));
        column->addSpacing(8);
    }
    column->addStretch(1);
    return tab;
}

QWidget* HelpSupportScreen::_buildDocItem(const DocTopic& topic) {
    auto [item, box] = helpwidgets::tappableBox(QStringLiteral("docItem"), topic.title, 12, white(0x0D), white(kWhite10));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(14);
    row->addWidget(ui::label(topic.icon, box, 22));
    row->addWidget(ui::label(topic.title, box, 15, QFont::DemiBold, Qt::white), 1);
    row->addWidget(ui::iconLabel(QStringLiteral("chevron_right"), 22, color(kGrey), box));
    // The anchor "faq", for example, gives siteBaseUrl + "/docs#faq".
    const QString address = AppConfig::current().siteBaseUrl + QStringLiteral("/docs#") + topic.anchor;
    connect(item, &Tappable::tapped, this, [this, address] { _launchUrl(address); });
    return item;
}

QWidget* HelpSupportScreen::_buildSocialTab() {
    auto* tab = new QWidget;
    QVBoxLayout* column = scrollPage(tab);
    QWidget* content = column->parentWidget();
    column->addWidget(headerCard(content, QStringLiteral("verified"), color(kBlueAccent),
                                 QStringLiteral("Redes Sociales Oficiales"),
                                 QStringLiteral("Únete a nuestras comunidades para enterarte de novedades y soporte directo")));
    column->addSpacing(20);
    for (const SocialCard& card : socialCards(AppConfig::current())) {
        column->addWidget(_buildSocialCard(card));
        column->addSpacing(12);
    }
    column->addStretch(1);
    return tab;
}

QWidget* HelpSupportScreen::_buildSocialCard(const SocialCard& card) {
    auto [item, box] = helpwidgets::tappableBox(QStringLiteral("socialCard"), card.name, 14,
                                                withOpacity(card.color, 0.08), withOpacity(card.color, 0.25));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* circle = new helpwidgets::Box(box, 24, withOpacity(card.color, 0.2));
    circle->setFixedSize(48, 48);
    auto* logo = new QLabel(circle);
    logo->setPixmap(ui::brandIconPixmap(card.icon, 26, color(card.color), devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    auto* cl = new QVBoxLayout(circle);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(logo);
    row->addWidget(circle);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::label(card.name, box, 16, QFont::Bold, Qt::white));
    texts->addWidget(ui::label(card.handle, box, 13, QFont::Normal, color(kGrey)));
    row->addLayout(texts, 1);
    row->addWidget(ui::iconLabel(QStringLiteral("open_in_new"), 20, withOpacity(card.color, 0.7), box));
    const QString url = card.url;
    connect(item, &Tappable::tapped, this, [this, url] { _launchUrl(url); });
    return item;
}

// With no app instance the user stays empty, so the page shows the sign-in card.
void HelpSupportScreen::redrawContact() {
    MyApp* root = MyApp::instance();
    std::optional<backend::User> user;
    std::optional<QJsonObject> profile;
    if (root) {
        user = root->authProvider().user();
        profile = root->authProvider().activeProfile();
    }
    _signInCard->setVisible(!user);
    _senderLine->setVisible(bool(user));
    if (user)
        _senderText->setFullText(QStringLiteral("Enviando como: ") + senderName(profile) + QStringLiteral(" (") +
                                 user->email + QStringLiteral(")"));
    // Index 1 is the sent page and index 0 is the form.
    _contactStack->setCurrentIndex(_isSent ? 1 : 0);
    _sendIcon->setVisible(!_isSending);
    _sendSpinner->setVisible(_isSending);
    _sendLabel->setText(_isSending ? QStringLiteral("Enviando...") : QStringLiteral("Enviar a Soporte"));
    _sendButton->setAccessibleName(_sendLabel->text());
    // Disabled while sending; _submitForm also returns early on _isSending.
    _sendButton->setEnabled(!_isSending);
}

// isVisibleTo is relative to this screen, so the error still reads back while the screen is
// hidden.
QString HelpSupportScreen::fieldError() const { return _fieldError->isVisibleTo(this) ? _fieldError->text() : QString(); }

void HelpSupportScreen::setFieldError(const QString& text) {
    _fieldError->setText(text);
    _fieldError->setVisible(!text.isEmpty());
    // An error turns both the resting and the focused border red.
    const QColor border = text.isEmpty() ? white(kWhite10) : color(kRed);
    const QColor focus = text.isEmpty() ? color(kRedAccent) : color(kRed);
    _messageController->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: white; border: 1px solid %2; border-radius: 12px;"
                       " padding: 8px; } QPlainTextEdit:focus { border: 1.5px solid %3; }")
            .arg(css(white(0x0D)), css(border), css(focus)));
}

QCoro::Task<void> HelpSupportScreen::_submitForm() {
    // The order matters: sending guard, then the sign-in check with its dialog, then length
    // validation, and only then the sending state.
    if (_isSending) co_return;
    MyApp* root = MyApp::instance();
    const std::optional<backend::User> signedIn = root ? root->authProvider().user() : std::nullopt;
    if (!signedIn) {
        _showLoginRequiredDialog();
        co_return;
    }
    if (!isValidMessage(_messageController->toPlainText())) {
        setFieldError(kMinLengthError);
        co_return;
    }
    setFieldError({});
    _isSending = true;
    redrawContact();

    // The screen may be destroyed during co_await; after resuming, members are touched only if the
    // guarded pointer is still set.
    QPointer<HelpSupportScreen> self(this);
    QString error;
    try {
        // Every failure, a missing client included, becomes the error text. An empty text is
        // replaced with "error", so only success leaves it empty.
        backend::Client* client = backendClient();
        if (!client) throw std::runtime_error("no backend client");
        // The record's user comes from the client's current user, while the check above used the
        // auth provider's user.
        const backend::JsonMembers record =
            supportRecord(client->auth().currentUser(), root->authProvider().activeProfile(), _messageType,
                          _messageController->toPlainText());
        // Waits for the insert, bounded by the shared request timeout.
        co_await client->from(kSupportTable).insertInOrder(record).timeout(ApiService::requestTimeout()).execute();
    } catch (const std::exception& e) {
        error = errortext::of(e);
        if (error.isEmpty()) error = QStringLiteral("error");
    }
    if (!self) co_return;
    _isSending = false;
    if (error.isEmpty()) {
        _isSent = true;
    } else {
        // On failure the form stays as it was, text included, so the user can send again.
        ui::showSnackBar(this, QStringLiteral("Error al enviar mensaje: ") + error, ui::SnackKind::Error);
    }
    redrawContact();
}

// Returns to the form with an empty field; the chosen message type is kept.
void HelpSupportScreen::sendAnother() {
    _isSent = false;
    _messageController->clear();
    redrawContact();
}

void HelpSupportScreen::_showLoginRequiredDialog() {
    // Created without a parent and handed to showDialog through options.box.
    auto* box = new helpwidgets::Box(nullptr, 16, color(kDialogSurface));
    box->setObjectName(QStringLiteral("loginRequiredDialog"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(24, 24, 24, 16);
    v->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(ui::iconLabel(QStringLiteral("lock"), 26, color(kRedAccent), box));
    head->addWidget(ui::label(QStringLiteral("Sesión requerida"), box, 20, QFont::Bold, Qt::white), 1);
    v->addLayout(head);
    auto* text = ui::label(
        QStringLiteral("Debes iniciar sesión con tu cuenta para enviar sugerencias o quejas a nuestro equipo."), box, 15,
        QFont::Normal, white(kWhite70));
    text->setWordWrap(true);
    v->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = ui::makeButton(QStringLiteral("Cancelar"), ui::ButtonStyle::MutedText, box);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* signIn = ui::makeButton(QStringLiteral("Iniciar sesión"), ui::ButtonStyle::Primary, box);
    signIn->setObjectName(QStringLiteral("signInButton"));
    actions->addWidget(cancel);
    actions->addWidget(signIn);
    v->addLayout(actions);
    box->setMinimumWidth(360);
    box->setMaximumWidth(440);

    ui::DialogOptions options;
    options.box = box;
    options.maxWidth = 440;
    ui::Dialog* dialog = ui::showDialog(this, options);
    // The buttons connect with the dialog as context, and the guard covers a dialog that has
    // already closed.
    QPointer<ui::Dialog> guard(dialog);
    connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (guard) guard->close();
    });
    QPointer<HelpSupportScreen> self(this);
    connect(signIn, &QPushButton::clicked, dialog, [guard, self] {
        if (guard) guard->close();
        // Closes the dialog first, then opens the auth route only if the screen still exists.
        if (self) self->openAuth();
    });
}

void HelpSupportScreen::openAuth() {
    // Does nothing when no navigator encloses the screen.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->push(routes::auth());
}

void HelpSupportScreen::_launchUrl(const QString& address) {
    // Addresses that webUrl rejects throw just below. Every failure is only logged, and the user
    // sees no message.
    const std::optional<QUrl> url = streams::webUrl(address);
    MyApp* root = MyApp::instance();
    engine::UrlLauncher* launcher = root ? root->urlLauncher() : nullptr;
    try {
        if (!url) throw std::runtime_error("only http and https addresses are opened");
        if (!launcher) throw std::runtime_error("no address opener on this platform");
        // Tries an external application first and falls back to the platform default when that
        // open reports failure; the fallback's result is not checked.
        if (launcher->openUrl(*url, engine::UrlLauncher::Mode::ExternalApplication)) return;
        launcher->openUrl(*url, engine::UrlLauncher::Mode::PlatformDefault);
    } catch (const std::exception& e) {
        qCDebug(lcHelp).noquote() << QStringLiteral("Error lanzando URL ") + address + QStringLiteral(": ") +
                                         QString::fromUtf8(e.what());
    }
}
