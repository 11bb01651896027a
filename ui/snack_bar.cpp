#include "ui/snack_bar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"

namespace ui {
namespace {

const char* const kCurrentProperty = "_reelvane_snack_bar";

QWidget* hostFor(QWidget* context) {
    if (Navigator* nav = Navigator::of(context)) return nav;
    return context ? context->window() : nullptr;
}

}  // namespace

int snackDurationMs(SnackDuration duration) {
    switch (duration) {
    case SnackDuration::Short: return timing::kSnackShortMs;
    case SnackDuration::Medium: return timing::kSnackMediumMs;
    case SnackDuration::Long: return timing::kSnackLongMs;
    }
    return timing::kSnackLongMs;
}

SnackBar::SnackBar(QWidget* host, const QString& text, SnackKind kind, int durationMs)
    : QWidget(host), m_kind(kind), m_durationMs(durationMs), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("SnackBar"));
    setFocusPolicy(Qt::NoFocus);
    const QColor fg = kind == SnackKind::Default ? QColor(Qt::black) : QColor(Qt::white);
    m_label = label(text, this, 14, QFont::Normal, fg);
    m_label->setWordWrap(true);
    // Read out as an alert with its text, not as an anonymous panel.
    setAccessibleName(spokenText(text));
    setAccessibleRole(this, QAccessible::AlertMessage);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(m_label);
    host->installEventFilter(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);  // a coarse timer may end it early
    connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    m_timer->start(qMax(0, timing::scaled(durationMs)));
    place();
    show();
    raise();
    if (auto* nav = qobject_cast<Navigator*>(host)) nav->setTopmost(this);
}

QString SnackBar::text() const { return m_label->text(); }

void SnackBar::dismiss() {
    if (m_leaving) return;
    m_leaving = true;
    m_timer->stop();
    emit dismissed();
    const int ms = timing::scaled(timing::kSnackFadeMs);
    if (ms <= 0) {
        hide();
        deleteLater();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    connect(anim, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void SnackBar::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const int w = host->width();
    const int h = qMax(48, layout() ? layout()->heightForWidth(w) : sizeHint().height());
    setGeometry(0, host->height() - h, w, h);
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor bg;
    switch (m_kind) {
    case SnackKind::Default: bg = palette::color(palette::kOnSurface); break;
    case SnackKind::Error: bg = palette::color(palette::kRed); break;
    case SnackKind::Success: bg = palette::color(palette::kGreen); break;
    }
    p.fillRect(rect(), bg);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

SnackBar* showSnackBar(QWidget* context, const QString& text, SnackKind kind, SnackDuration duration) {
    QWidget* host = hostFor(context);
    if (!host) return nullptr;
    if (SnackBar* old = currentSnackBar(context)) {
        // The newest replaces the one shown, without waiting for it.
        old->hide();
        old->deleteLater();
    }
    auto* bar = new SnackBar(host, text, kind, snackDurationMs(duration));
    host->setProperty(kCurrentProperty, QVariant::fromValue(QPointer<QObject>(bar)));
    return bar;
}

SnackBar* currentSnackBar(QWidget* context) {
    QWidget* host = hostFor(context);
    if (!host) return nullptr;
    auto ptr = host->property(kCurrentProperty).value<QPointer<QObject>>();
    auto* bar = qobject_cast<SnackBar*>(ptr.data());
    if (!bar || bar->isHidden()) return nullptr;
    return bar;
}

}  // namespace ui
