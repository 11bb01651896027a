#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QGraphicsDropShadowEffect;
namespace ui {
class FlowLayout;
}

// "¿Quién está viendo?": the account's profiles as tiles, to choose the one
// to watch with (then a new home shell opens) or, in managing mode, to edit;
// a tile to add a profile while the account has fewer than four; sign-out.
class ProfileSelectionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSelectionScreen(QWidget* parent = nullptr);
    ~ProfileSelectionScreen() override;

    bool isManaging() const { return _isManaging; }
    void setManaging(bool managing);

    // The tiles, in order (the add tile last when shown); for tests.
    QList<QWidget*> tiles() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildTiles();
    void onProfileTapped(const QJsonObject& profile);
    QCoro::Task<void> _onProfileSelected(QJsonObject profile);
    void _createNewProfile();
    QCoro::Task<void> signOut();
    void applyMode(bool animate);

    bool _isManaging = false;
    bool _navigating = false;  // a choice or sign-out is under way
    QPushButton* _modeButton = nullptr;
    QLabel* _title = nullptr;
    QGraphicsDropShadowEffect* _titleGlow = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _tileArea = nullptr;
    ui::FlowLayout* _flow = nullptr;
    QPushButton* _logoutButton = nullptr;
    QPointer<QVariantAnimation> _tintAnimation;
    double _tint = 0.0;  // amber strength of the title, 0..1
    QSet<QString> _shownIds;  // tiles that already made their entrance
};
