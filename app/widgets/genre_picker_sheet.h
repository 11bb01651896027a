#pragma once

#include "app/widgets/picker_sheet.h"

// The sheet that chooses the genre filter of a catalogue grid: "Seleccionar
// Género", cells 1.1 wide for their height, each with the genre's icon.
//
//   auto* sheet = new GenrePickerSheet(store.genreOptions, _selectedGenre,
//                                      [this](const QString& g) { _selectedGenre = g; refresh(); });
//   sheet->open(this);
class GenrePickerSheet : public PickerSheet {
    Q_OBJECT
public:
    GenrePickerSheet(QStringList options, QString selected, OnSelected onSelected, QWidget* parent = nullptr);

    // The icon of a genre name (exact comparison); any other text: the film icon.
    static QString iconForGenre(const QString& genre);

protected:
    QString iconFor(const QString& value) const override { return iconForGenre(value); }
};
