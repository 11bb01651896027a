/*
 * Builds the labelled dark text fields of the account screens and can turn a field into a password
 * field with a show/hide toggle. addField creates the title, the edit and a hidden error label,
 * and appends them to the layout in that order. setError later shows or hides the error line
 * depending on whether its text is empty. makePasswordField reads the field's accessible name,
 * which addField sets to the title, to label its toggle, so the name must be set before it runs.
 */
#include "app/widgets/form_fields.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/palette.h"

namespace formfields {

void styleField(QLineEdit* edit, const QColor& focusColor) {
    edit->setFont(ui::textFont(15));
    edit->setMinimumHeight(46);
    // %1 becomes the focus colour. addField passes the red accent.
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,20);"
                                       " border: 1px solid rgba(255,255,255,31); border-radius: 12px;"
                                       " padding: 0 12px; }"
                                       " QLineEdit:focus { border: 2px solid %1; }")
                            .arg(ui::palette::css(focusColor)));
}

Field addField(QVBoxLayout* layout, QWidget* parent, const QString& title, const QString& hint) {
    Field f;
    f.title = ui::label(title, parent, 14, QFont::DemiBold, ui::palette::white(ui::palette::kWhite70));
    f.edit = new QLineEdit(parent);
    f.edit->setPlaceholderText(hint);
    f.edit->setAccessibleName(title);
    styleField(f.edit, ui::palette::color(ui::palette::kRed));
    f.error = ui::label(QString(), parent, 12, QFont::Normal, ui::palette::color(ui::palette::kRedAccent));
    f.error->setWordWrap(true);
    f.error->hide();
    layout->addWidget(f.title);
    layout->addSpacing(6);
    layout->addWidget(f.edit);
    layout->addWidget(f.error);
    return f;
}

QString visibilityText(bool show, const QString& field) {
    QString text = show ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña");
    // A form's second and third password fields have eyes of their own.
    if (!field.isEmpty() && field != QStringLiteral("Contraseña")) text += QStringLiteral(" (") + field + QLatin1Char(')');
    return text;
}

void makePasswordField(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    const QColor grey = ui::palette::white(ui::palette::kWhite54);
    const QIcon hidden(ui::iconPixmap(QStringLiteral("visibility_off"), 20, grey, edit->devicePixelRatioF()));
    const QIcon shown(ui::iconPixmap(QStringLiteral("visibility"), 20, grey, edit->devicePixelRatioF()));
    auto* eye = edit->addAction(hidden, QLineEdit::TrailingPosition);
    eye->setText(visibilityText(false, edit->accessibleName()));
    eye->setObjectName(QStringLiteral("visibilityToggle"));
    // The icons are captured by value. The toggle reads the current echo mode rather than a stored
    // flag, so it flips correctly even after the mode was changed elsewhere.
    QObject::connect(eye, &QAction::triggered, edit, [edit, eye, hidden, shown] {
        // show is true while the text is hidden. The press then reveals the text, switches to the
        // open-eye icon and relabels the action to "Ocultar contraseña…".
        const bool show = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(show ? shown : hidden);
        eye->setText(visibilityText(show, edit->accessibleName()));
    });
}

void setError(const Field& field, const QString& message) {
    field.error->setText(message);
    field.error->setVisible(!message.isEmpty());
}

}  // namespace formfields
