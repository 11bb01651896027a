#pragma once

#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ui {
class Dialog;
}

class QVariantAnimation;

// The first page: the animated logo and name, the check for a newer version
// announced by the backend (with its dialog), then the tab shell or the
// profile chooser in its place.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // How long the logo shows before anything else happens.
    static constexpr int kWaitMs = 1000;
    // Tests shorten the wait (milliseconds; negative: kWaitMs).
    static void setWaitMs(int ms);
    // How long routing waits for the stored session to be read, at most.
    static constexpr int kSessionWaitMs = 6000;
    // Tests shorten it (milliseconds; negative: kSessionWaitMs).
    static void setSessionWaitMs(int ms);

    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    // What the backend announces, read from its update information.
    struct UpdateOffer {
        QString latestVersion;
        QString url;
        bool forceUpdate = false;
    };
    // "latest_version" (text, "1.0.0" when absent), "url" (text, "") and
    // "force_update" (boolean, false). A present value of another type
    // throws std::runtime_error.
    static UpdateOffer readUpdateInfo(const QJsonObject& info);
    // True when `latest` is newer than `installed` in their first three
    // numbers (the part after "+" is ignored, an unreadable piece is 0).
    static bool _isUpdateAvailable(const QString& installed, const QString& latest);

    enum class Destination { Home, ProfileSelection };
    static Destination destinationFor(bool signedIn, bool hasActiveProfile);

    // The update dialog while it is open (tests).
    ui::Dialog* updateDialog() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _navigateToHome();
    QCoro::Task<void> _checkUpdate();
    QCoro::Task<void> _showUpdateDialog(QString latestVersion, QString url, bool forceUpdate);
    void _openUpdateUrl(const QString& url);
    void startAnimations();
    // Where the glow behind the logo lies at `scale` of its full size.
    QRect glowRect(qreal scale) const;

    QWidget* _logo = nullptr;
    QWidget* _title = nullptr;
    QWidget* _tagline = nullptr;
    QPointer<QWidget> _dialog;  // the ui::Dialog
    // The glow's picture, and where it was last drawn.
    QImage _glow;
    QRect _glowShown;
    bool _started = false;
    bool _alive = true;
};
