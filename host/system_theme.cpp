#include "host/system_theme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QLoggingCategory>
#include <QWidget>

#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcTheme, "reelvane.host.theme")

namespace host {

namespace {
constexpr int kPortalTimeoutMs = 2000;

QVariant unwrap(QVariant v) {
    // The portal's Read answers a variant holding a variant.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i) {
        v = qvariant_cast<QDBusVariant>(v).variant();
    }
    return v;
}
}  // namespace

SystemTheme::SystemTheme(QObject* parent) : QObject(parent) {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot's QDBusVariant must be a known type before QtDBus matches it.
        qRegisterMetaType<QDBusVariant>();
        const bool ok = bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                    QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"),
                                    this, SLOT(onSettingChanged(QString,QString,QDBusVariant)));
        if (!ok) qCDebug(lcTheme) << "cannot follow the desktop portal's appearance changes";
    }
}

SystemTheme* SystemTheme::instance() {
    static QPointer<SystemTheme> theme;
    if (!theme) {
        theme = new SystemTheme(qApp);
        theme->refresh();
    }
    return theme;
}

void SystemTheme::refresh() {
    if (m_pending) return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto msg = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    msg << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, kPortalTimeoutMs), this);
    m_pending = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(lcTheme) << "no appearance preference from the desktop portal";
            return;
        }
        setMode(decode(reply.arguments().constFirst()));
    });
}

SystemTheme::Mode SystemTheme::decode(const QVariant& value) {
    const QVariant v = unwrap(value);
    const auto type = v.metaType().id();
    if (type != QMetaType::UInt && type != QMetaType::Int) return Mode::Unknown;
    switch (v.toUInt()) {
    case 1: return Mode::Dark;
    case 0:
    case 2: return Mode::Light;
    default: return Mode::Unknown;
    }
}

void SystemTheme::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
    const Mode m = decode(QVariant::fromValue(value));
    if (m != Mode::Unknown) setMode(m);
}

void SystemTheme::setMode(Mode mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    emit modeChanged(mode);
}

bool SystemTheme::applyToWindow(QWidget* window, Mode mode) {
    if (!window || mode == Mode::Unknown) return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    const auto wid = static_cast<xcb_window_t>(window->winId());
    auto atom = [c](const char* name) -> xcb_atom_t {
        auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
        if (!r) return XCB_ATOM_NONE;
        const xcb_atom_t a = r->atom;
        free(r);
        return a;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return false;
    const QByteArray text = mode == Mode::Dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, variant, utf8, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    xcb_flush(c);
    return true;
}

}  // namespace host
