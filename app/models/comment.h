#pragma once

#include "app/models/timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// A viewer's comment on a title (a row of the comments table).
struct Comment {
    QString usuario;      // the author's name
    QString comentario;   // the comment
    Timestamp fecha;      // when it was written
    std::optional<int> calificacion;  // star rating, 1 to 5 where the details page sets it
    QString peliculaId;   // the id of the title commented on

    // "usuario" (else "Anónimo"), "comentario" (else ""), "fecha" (else now),
    // "calificacion", "pelicula_id" (as text, else ""). Fails, setting `error`,
    // when a date does not parse or a text field holds another kind.
    static std::optional<Comment> fromJson(const QJsonObject& json, QString* error = nullptr);

    // The insert body: usuario, comentario, calificacion, pelicula_id and
    // visible (always true). The date is left to the server.
    QJsonObject toJson() const;
    // The same body as JSON text, its keys in that order.
    QByteArray toJsonBody() const;
};
