#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/modal.h"
#include "ui/navigator.h"

#include <QVariantAnimation>
class QScrollArea;
class QVBoxLayout;
class CustomDrawer;
namespace ui {
class NetworkImage;
}

// The animated top of the side menu: the logo and the name without an active
// profile, else the profile's pulsing avatar (a tap opens its editor), its
// name and the account's e-mail address.
class AnimatedDrawerHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 2000;
    static constexpr qreal kPulseTo = 1.2;

    AnimatedDrawerHeader(const std::optional<QJsonObject>& profile, const QString& email, QWidget* parent = nullptr);

    bool showsAvatar() const { return _avatar != nullptr; }
    // The avatar's image address; empty when the person icon stands in.
    QString avatarUrl() const;
    bool showsPersonIcon() const { return _personIcon != nullptr; }
    QWidget* avatar() const { return _avatarHolder; }
    QVariantAnimation* controller() const { return _controller; }

signals:
    void avatarTapped();

private:
    QWidget* _avatarHolder = nullptr;
    ui::NetworkImage* _avatar = nullptr;
    QWidget* _personIcon = nullptr;
    QPointer<QVariantAnimation> _controller;
};

// The side menu of the home page, the catalogue grids and the chat: the
// active profile at its top and the entries that open the secondary screens.
// Each entry closes the menu, then opens its screen above the page that holds
// the menu. It follows the accounts store.
//
//   CustomDrawer::open(page);   // a new menu slides in over `page`
class CustomDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;

    struct Entry {
        QString label;
        QString icon;
        QRgb color;
    };

    explicit CustomDrawer(QWidget* parent = nullptr);

    // Builds a new menu and slides it in over the window of `page`.
    static class DrawerLayer* open(QWidget* page);

    // What is shown now, for tests.
    QList<Entry> entries() const { return _entries; }
    QStringList entryLabels() const;
    QWidget* entryWidget(const QString& label) const;
    AnimatedDrawerHeader* header() const { return _header; }
    // What holds the entries below the header; it scrolls when they do not fit.
    QScrollArea* entriesArea() const { return _entriesArea; }

    // The actions of the entries (the menu closes first).
    void activate(const QString& label);

signals:
    void closeRequested();

private:
    void redraw();
    QWidget* _buildDrawerItem(QRgb color, const QString& icon, std::function<void()> action, const QString& label);
    // Closes the menu, then runs `open`.
    void closeThen(std::function<void()> open);
    void pushPage(QWidget* page);

    QVBoxLayout* _column = nullptr;
    AnimatedDrawerHeader* _header = nullptr;
    QScrollArea* _entriesArea = nullptr;
    QList<Entry> _entries;
    QList<QPair<QString, QWidget*>> _entryWidgets;
    QList<QPair<QString, std::function<void()>>> _actions;
};

// The layer the menu slides in on: the menu at the left edge over a dimmed
// window; a click beside it, Escape or a back key closes it.
class DrawerLayer : public ui::ModalLayer {
    Q_OBJECT
public:
    DrawerLayer(QWidget* context, CustomDrawer* drawer);
    CustomDrawer* drawer() const { return _drawer; }

protected:
    QRect panelRect() const override;
    void layoutPanel() override;
    void setProgress(double progress) override;
    int animationMs() const override;

private:
    CustomDrawer* _drawer;
};
