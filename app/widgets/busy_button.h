#pragma once

#include <QPointer>
#include <QPushButton>

namespace ui {
class Spinner;
}

// A button that shows a small spinner instead of its label while busy. The
// accessible name keeps the label.
//
//   auto* save = BusyButton::wrap(ui::makeButton("Guardar", ui::ButtonStyle::Primary, this));
//   save->setBusy(true);
class BusyButton : public QObject {
    Q_OBJECT
public:
    // Attaches to `button` (and lives as its child).
    static BusyButton* wrap(QPushButton* button, const QColor& spinnerColor = Qt::white);
    static BusyButton* of(QPushButton* button);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The label shown while not busy.
    void setLabel(const QString& text);
    QString label() const { return m_label; }
    QPushButton* button() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BusyButton(QPushButton* button, const QColor& spinnerColor);
    void place();

    QPointer<QPushButton> m_button;
    ui::Spinner* m_spinner;
    QString m_label;
    bool m_busy = false;
};
