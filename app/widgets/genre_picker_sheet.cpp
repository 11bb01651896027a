/*
 * Configures the shared picker sheet for genres and maps each genre name to an icon name. The
 * constructor passes PickerSheet its title and layout settings together with the options, the
 * preselected value and the callback. The sheet gets each cell's icon through iconFor, which
 * resolves it through iconForGenre.
 */
#include "app/widgets/genre_picker_sheet.h"

#include <QHash>

GenrePickerSheet::GenrePickerSheet(QStringList options, QString selected, OnSelected onSelected, QWidget* parent)
    : PickerSheet({QStringLiteral("Seleccionar Género"), 1.1, 16, 12, true}, std::move(options), std::move(selected),
                  std::move(onSelected), parent) {}

QString GenrePickerSheet::iconForGenre(const QString& genre) {
    // The table is built once, on the first call, as a function-local static, and is only read
    // afterwards. Keys must match the option strings exactly, including accents and case: "Accion"
    // without the accent falls back to the default.
    static const QHash<QString, QString> icons{
        {QStringLiteral("Todos"), QStringLiteral("apps")},
        {QStringLiteral("Acción"), QStringLiteral("flash_on")},
        {QStringLiteral("Aventura"), QStringLiteral("explore")},
        {QStringLiteral("Animación"), QStringLiteral("animation")},
        {QStringLiteral("Comedia"), QStringLiteral("sentiment_very_satisfied")},
        {QStringLiteral("Crimen"), QStringLiteral("gavel")},
        {QStringLiteral("Documental"), QStringLiteral("videocam")},
        {QStringLiteral("Drama"), QStringLiteral("theater_comedy")},
        {QStringLiteral("Familia"), QStringLiteral("family_restroom")},
        {QStringLiteral("Fantasía"), QStringLiteral("auto_fix_high")},
        {QStringLiteral("Historia"), QStringLiteral("history_edu")},
        {QStringLiteral("Terror"), QStringLiteral("sentiment_very_dissatisfied")},
        {QStringLiteral("Música"), QStringLiteral("music_note")},
        {QStringLiteral("Misterio"), QStringLiteral("psychology")},
        {QStringLiteral("Romance"), QStringLiteral("favorite")},
        {QStringLiteral("Ciencia ficción"), QStringLiteral("rocket_launch")},
        {QStringLiteral("Suspense"), QStringLiteral("visibility")},
        {QStringLiteral("Bélica"), QStringLiteral("shield")},
        {QStringLiteral("Western"), QStringLiteral("agriculture")},
    };
    // Any name not in the table gets the "movie" icon.
    return icons.value(genre, QStringLiteral("movie"));
}
