#include "app/widgets/busy_button.h"

#include <QEvent>

#include "ui/shimmer.h"

namespace {
constexpr int kSpinnerSize = 20;
}

BusyButton::BusyButton(QPushButton* button, const QColor& spinnerColor)
    : QObject(button), m_button(button), m_label(button->text()) {
    m_spinner = new ui::Spinner(button, kSpinnerSize, spinnerColor, 2.0);
    m_spinner->hide();
    m_button->setAccessibleName(m_label);
    m_button->installEventFilter(this);
}

BusyButton* BusyButton::wrap(QPushButton* button, const QColor& spinnerColor) {
    if (BusyButton* existing = of(button)) return existing;
    return new BusyButton(button, spinnerColor);
}

BusyButton* BusyButton::of(QPushButton* button) { return button ? button->findChild<BusyButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr; }

void BusyButton::setBusy(bool busy) {
    if (!m_button) return;
    m_busy = busy;
    m_button->setText(busy ? QString() : m_label);
    m_spinner->setVisible(busy);
    place();
}

void BusyButton::setLabel(const QString& text) {
    m_label = text;
    if (!m_button) return;
    m_button->setAccessibleName(text);
    if (!m_busy) m_button->setText(text);
}

void BusyButton::place() {
    if (!m_button) return;
    m_spinner->move((m_button->width() - kSpinnerSize) / 2, (m_button->height() - kSpinnerSize) / 2);
}

bool BusyButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
    return QObject::eventFilter(watched, event);
}
