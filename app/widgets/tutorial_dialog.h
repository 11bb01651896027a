#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class QVariantAnimation;
namespace ui {
class Dialog;
}

// A short introduction to the application: four pages that are swiped (a
// mouse drag, or the Left and Right keys), page dots, and a button that steps
// through the pages and closes the dialog on the last one.
//
//   TutorialDialog::show(this);   // modal; a click outside closes it too
class TutorialDialog : public QWidget {
    Q_OBJECT
public:
    struct Page {
        QString icon;
        QString title;
        QString description;
        QColor color;
    };
    static const QList<Page>& pages();
    static constexpr int kHeight = 450;
    static constexpr int kDotsMs = 300;
    static constexpr int kPageMs = 400;

    explicit TutorialDialog(QWidget* parent = nullptr);
    // Shows a new dialog over the window of `context`.
    static ui::Dialog* show(QWidget* context);

    int currentPage() const { return _currentPage; }
    QString buttonText() const;
    QPushButton* button() const { return _button; }
    // The pager's place, in pages (0 for the first).
    double position() const { return _position; }

    // The button's action: the next page, or closing on the last one.
    void next();
    // Moves the pager to `page` as a swipe would (animated).
    void swipeTo(int page);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setPosition(double position);
    void animateTo(int page, int durationMs);
    void onPageChanged(int page);
    void layoutPages();
    QRect pagerRect() const;

    int _currentPage = 0;
    double _position = 0.0;
    QList<QWidget*> _pageWidgets;
    QWidget* _pager = nullptr;
    class PageDots* _dots = nullptr;
    QPushButton* _button = nullptr;
    QPointer<QVariantAnimation> _pageAnimation;
    bool _dragging = false;
    double _pressX = 0.0;
    double _pressPosition = 0.0;
};
