#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;
class QTimer;
class QVariantAnimation;
class QWidget;

namespace ui {

// Pulling a scroll area beyond its top enlarges a widget at its top (a page
// header's picture), scaled from its bottom centre, and lets it spring back
// when the pull ends: a mouse wheel or a touchpad turned up while the area
// is at its top, or a drag downwards that starts there.
//
//   new ui::OverscrollStretch(scroll, headerPicture);
//
// The widget is drawn through the toolkit's TransformEffect while it is
// stretched; it keeps no effect at rest, and one that has an effect of
// another kind (a shared element on its way in) is left alone.
class OverscrollStretch : public QObject {
    Q_OBJECT
public:
    // How far the pull goes at the most, in pixels, and how much a pixel of
    // pull enlarges the widget (as a share of its height).
    static constexpr qreal kMaxPull = 160;
    static constexpr qreal kResistance = 0.5;
    // The pause after the last wheel step before it springs back, and the spring.
    static constexpr int kReleaseMs = 140;
    static constexpr int kSpringMs = 300;

    OverscrollStretch(QAbstractScrollArea* area, QWidget* target);

    // 1 at rest.
    qreal scale() const;
    qreal pull() const { return m_pull; }
    bool isSpringing() const;

signals:
    void scaleChanged(qreal scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;
    void setPull(qreal pull);
    void springBack();

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QWidget> m_target;
    qreal m_pull = 0;
    QTimer* m_release;
    QVariantAnimation* m_spring;
    bool m_dragging = false;
    QPoint m_dragStart;
    qreal m_dragBase = 0;
};

}  // namespace ui
