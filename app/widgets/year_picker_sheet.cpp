/*
 * Sets up the shared picker sheet for the year filter; options, selection and callback pass
 * through unchanged.
 */
#include "app/widgets/year_picker_sheet.h"

YearPickerSheet::YearPickerSheet(QStringList options, QString selected, OnSelected onSelected, QWidget* parent)
    : PickerSheet({QStringLiteral("Seleccionar Año"), 2.2, 12, 14, false}, std::move(options), std::move(selected),
                  std::move(onSelected), parent) {}
