#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class LiveTvScreen;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class CategoryChips;
class ChannelLogo;
class FsButton;
class TuningCover;
class TvSearchField;

// The live TV full-screen player, laid over the whole application in the
// navigator's top layer: the picture, a tap layer, the tuning cover, the
// sliding channel panel and the bars that hide themselves. It shows the state
// of its screen and hands every action back to it.
class LiveTvOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LiveTvOverlay(LiveTvScreen* screen);

    // Shows the screen's current state.
    void refresh();
    // Where the screen's web view goes while this is shown.
    QWidget* pictureHolder() const { return _picture; }

    // Parts, for tests and the screen.
    TvSearchField* topSearch() const { return _topSearch; }
    TvSearchField* panelSearch() const { return _panelSearch; }
    CategoryChips* topChips() const { return _topChips; }
    CategoryChips* panelChips() const { return _panelChips; }
    QWidget* channelPanel() const { return _panel; }
    QWidget* tapLayer() const { return _tap; }
    QPushButton* soundPill() const { return _sound; }
    QPushButton* exitButton() const { return _exit; }
    FsButton* channelsButton() const { return _channelsButton; }
    QString numberText() const;
    QString nameText() const;
    QString panelCountText() const;
    bool controlsShown() const { return _controlsShown; }
    bool panelOpen() const { return _panelOpen; }
    bool tuningCoverShown() const;
    QList<QWidget*> panelRows() const;
    QString panelEmptyText() const;

    // Puts the keyboard focus on the player unless something inside it has it.
    void takeFocus();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildTopArea();
    void buildBottomArea();
    void buildPanel();
    void rebuildPanelRows();
    void layoutLayers();
    void setControlsShown(bool shown);
    void settleControls();
    void setPanelOpen(bool open);
    QRect panelGeometry(bool open) const;

    QPointer<LiveTvScreen> _screen;
    QWidget* _picture = nullptr;
    QWidget* _tap = nullptr;
    TuningCover* _cover = nullptr;
    QWidget* _panel = nullptr;
    QWidget* _top = nullptr;
    QWidget* _bottom = nullptr;
    QGraphicsOpacityEffect* _topFade = nullptr;
    QGraphicsOpacityEffect* _bottomFade = nullptr;
    QVariantAnimation* _fade = nullptr;
    QPropertyAnimation* _slide = nullptr;

    QPushButton* _exit = nullptr;
    ChannelLogo* _logo = nullptr;
    QLabel* _name = nullptr;
    QLabel* _number = nullptr;
    TvSearchField* _topSearch = nullptr;
    QPushButton* _sound = nullptr;
    CategoryChips* _topChips = nullptr;
    FsButton* _channelsButton = nullptr;

    QLabel* _panelCount = nullptr;
    TvSearchField* _panelSearch = nullptr;
    CategoryChips* _panelChips = nullptr;
    QScrollArea* _panelScroll = nullptr;
    QWidget* _panelList = nullptr;
    QVBoxLayout* _panelLayout = nullptr;
    QLabel* _panelEmpty = nullptr;
    QList<QWidget*> _rows;
    QString _rowsKey;

    bool _controlsShown = true;
    bool _panelOpen = false;
    bool _soundMuted = false;
    bool _first = true;
};
