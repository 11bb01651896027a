#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/timing.h"

class QTimer;

// Snack bars: one short message at the bottom of the window, one at a time;
// showing a new one replaces the one shown at once.
//
//   ui::showSnackBar(this, "Descarga iniciada");                       // 4 s
//   ui::showSnackBar(this, "Añadido a Mi Lista", ui::SnackKind::Default,
//                    ui::SnackDuration::Short);                          // 1 s
//   ui::showSnackBar(this, "Error al enviar: " + error, ui::SnackKind::Error);
//
// The text is plain text. Durations go through ui::timing::scaled().
namespace ui {

enum class SnackKind { Default, Error, Success };
enum class SnackDuration { Short, Medium, Long };  // 1 s, 2 s, 4 s

int snackDurationMs(SnackDuration duration);  // before scaling

class SnackBar : public QWidget {
    Q_OBJECT
public:
    SnackBar(QWidget* host, const QString& text, SnackKind kind, int durationMs);
    QString text() const;
    SnackKind kind() const { return m_kind; }
    int durationMs() const { return m_durationMs; }
    // Starts hiding now (fades out, then deletes itself).
    void dismiss();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    class Label* m_label;
    SnackKind m_kind;
    int m_durationMs;
    QTimer* m_timer;
    bool m_leaving = false;
};

// Shows `text` over the window of `context` (its navigator, or the window
// itself when it has none). Returns the shown snack bar.
SnackBar* showSnackBar(QWidget* context, const QString& text, SnackKind kind = SnackKind::Default,
                       SnackDuration duration = SnackDuration::Long);
// The snack bar shown over the window of `context`, if any.
SnackBar* currentSnackBar(QWidget* context);

}  // namespace ui
