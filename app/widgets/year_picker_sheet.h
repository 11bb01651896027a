#pragma once

#include "app/widgets/picker_sheet.h"

// The sheet that chooses the year filter of a catalogue grid: "Seleccionar
// Año", cells 2.2 wide for their height holding the value alone.
class YearPickerSheet : public PickerSheet {
    Q_OBJECT
public:
    YearPickerSheet(QStringList options, QString selected, OnSelected onSelected, QWidget* parent = nullptr);
};
