#pragma once

#include <QString>
#include <exception>

// The text of a failure as the screens show it.
namespace errortext {

// `text` with every "Exception: " taken out.
QString withoutExceptionPrefix(const QString& text);

// The failure's text form (what() as UTF-8).
QString of(const std::exception& error);

}  // namespace errortext
