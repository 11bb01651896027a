/*
 * Converts a viewer comment between a JSON row and the insert body sent to the server. fromJson
 * fills in defaults for absent fields, and it fails on a wrongly typed text field or an unparsable
 * date. toJson and toJsonBody both take their members from bodyMembers, so the object and the
 * ordered byte body always carry the same five keys.
 */
#include "app/models/comment.h"

#include "app/models/json_values.h"
#include "app/models/stored_json.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by both writers. No date is included, and a missing rating is written as JSON null.
QList<QPair<QString, QJsonValue>> bodyMembers(const Comment& c) {
    return {
        {u"usuario"_s, c.usuario},
        {u"comentario"_s, c.comentario},
        {u"calificacion"_s, c.calificacion ? QJsonValue(*c.calificacion) : QJsonValue()},
        {u"pelicula_id"_s, c.peliculaId},
        {u"visible"_s, true},
    };
}

}  // namespace

std::optional<Comment> Comment::fromJson(const QJsonObject& json, QString* error) {
    std::optional<QString> usuario, comentario, fecha;
    if (!json::readText(json, {"usuario"_L1}, "usuario"_L1, &usuario, error) ||
        !json::readText(json, {"comentario"_L1}, "comentario"_L1, &comentario, error) ||
        !json::readText(json, {"fecha"_L1}, "fecha"_L1, &fecha, error))
        return std::nullopt;

    Comment c;
    c.usuario = usuario.value_or(u"Anónimo"_s);
    c.comentario = comentario.value_or(QString());
    // A date that is present but does not parse fails the whole row instead of falling back to
    // now.
    if (fecha) {
        const std::optional<Timestamp> parsed = Timestamp::parse(*fecha);
        if (!parsed) {
            if (error) *error = u"fecha is not a date and time: %1"_s.arg(*fecha);
            return std::nullopt;
        }
        c.fecha = *parsed;
    } else {
        c.fecha = Timestamp::now();
    }
    c.calificacion = json::intOf(json.value("calificacion"_L1));
    c.peliculaId = json::valueText(json.value("pelicula_id"_L1));
    return c;
}

QJsonObject Comment::toJson() const {
    QJsonObject out;
    for (const auto& [key, value] : bodyMembers(*this)) out.insert(key, value);
    return out;
}

QByteArray Comment::toJsonBody() const { return storedjson::orderedObject(bodyMembers(*this)); }
