/*
 * Turns failures into display text: it removes each "Exception: " and reads what() as UTF-8.
 */
#include "app/utils/error_text.h"

namespace errortext {

QString withoutExceptionPrefix(const QString& text) {
    QString out = text;
    out.remove(QStringLiteral("Exception: "));
    return out;
}

QString of(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace errortext
