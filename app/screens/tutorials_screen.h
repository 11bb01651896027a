#pragma once

#include <QString>
#include <QWidget>

#include "app/utils/player_request.h"

struct AppConfig;
class QTabWidget;
class TVFocusable;

// The video tutorials: a video that shows how to get the application, played
// in the native player, and a card that opens the install guide.
class TutorialsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kVideoPath =
        QStringLiteral("/storage/v1/object/public/tutorial/lv_0_20260105120740.mp4");
    static inline const QString kCover = QStringLiteral("assets/quorrel_cover.png");

    // What the video card opens: the tutorial video in the native player,
    // recorded in the watch history under "tutorial_0".
    static PlayerRequest tutorialRequest(const AppConfig& config);

    explicit TutorialsScreen(QWidget* parent = nullptr);

    TVFocusable* videoCard() const { return _videoCard; }
    TVFocusable* guideCard() const { return _guideCard; }

private:
    TVFocusable* _videoCard = nullptr;
    TVFocusable* _guideCard = nullptr;
};

// The install guide: numbered steps for Smart TV devices and for Windows PCs,
// both pointing at the download page of the maker's site (shown as text).
class TvPcDownloadGuideScreen : public QWidget {
    Q_OBJECT
public:
    struct Step {
        QString icon;
        QString title;
        QString description;
    };
    // "<siteBaseUrl>/descargar#descargas".
    static QString downloadPage(const AppConfig& config);
    static QList<Step> tvSteps(const AppConfig& config);
    static QList<Step> pcSteps(const AppConfig& config);

    explicit TvPcDownloadGuideScreen(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabController; }

private:
    QWidget* _buildTvGuide();
    QWidget* _buildPcGuide();
    QWidget* buildGuide(const QString& objectName, QWidget* header, const QList<Step>& steps);
    QWidget* _buildHeaderCard(const QString& description, const QString& icon, const QString& subtitle,
                              const QString& title);
    QWidget* _buildStepCard(const QString& description, const QString& icon, int stepNumber, const QString& title);

    QTabWidget* _tabController = nullptr;
};
