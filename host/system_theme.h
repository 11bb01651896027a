#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QDBusVariant>

class QDBusPendingCallWatcher;
class QWidget;

namespace host {

// The desktop's light or dark preference, read from the XDG desktop portal
// (org.freedesktop.appearance / color-scheme), followed while the program
// runs. With no portal, or a value of another type, the preference stays
// Unknown and window title bars are left as they are.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    enum class Mode { Unknown, Light, Dark };
    Q_ENUM(Mode)

    explicit SystemTheme(QObject* parent = nullptr);

    // The process-wide instance; the first call starts the portal read.
    static SystemTheme* instance();

    Mode mode() const { return m_mode; }

    // Starts an asynchronous read (no-op when one is under way).
    void refresh();

    // The portal's answer, after unwrapping nested variants:
    // 1 (prefer dark) -> Dark; 0 (no preference) and 2 (prefer light) -> Light;
    // anything else -> Unknown.
    static Mode decode(const QVariant& value);

    // Sets the title bar of `window` to `mode` where the platform allows it
    // (X11: the _GTK_THEME_VARIANT property). Unknown changes nothing.
    // Returns whether something was applied.
    static bool applyToWindow(QWidget* window, Mode mode);

    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

signals:
    void modeChanged(host::SystemTheme::Mode mode);

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void setMode(Mode mode);

    Mode m_mode = Mode::Unknown;
    QPointer<QDBusPendingCallWatcher> m_pending;
};

}  // namespace host
