#pragma once

#include <QLineEdit>
#include <QString>

class QLabel;
class QVBoxLayout;

// The dark text fields of the account screens: a label above, the field, and
// a red message below that shows only while set.
namespace formfields {

struct Field {
    QLabel* title = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;  // hidden while empty
};

// Adds "title", the field with `hint` and its error line to `layout`.
Field addField(QVBoxLayout* layout, QWidget* parent, const QString& title, const QString& hint);

// Hides the text and adds an eye button at the field's end that shows and
// hides it again: "Mostrar contraseña" / "Ocultar contraseña", followed by
// the field's name in brackets for a field other than "Contraseña" (the
// confirmation's eye is "Mostrar contraseña (Confirmar Contraseña)").
void makePasswordField(QLineEdit* edit);
// The eye's text for a field named `field`, the text shown or hidden.
QString visibilityText(bool show, const QString& field);

// Sets (or clears, with an empty text) the message under a field.
void setError(const Field& field, const QString& message);

// The field's style, its border in `focusColor` while focused.
void styleField(QLineEdit* edit, const QColor& focusColor);

}  // namespace formfields
