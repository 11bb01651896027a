#pragma once

#include <QString>

// Stand-in until the shared title-id rule lands: the part of a history
// entry's movieId before its first "_ep_", or the whole id.
namespace standin {
inline QString titleIdOf(const QString& movieId) {
    const qsizetype at = movieId.indexOf(QLatin1String("_ep_"));
    return at < 0 ? movieId : movieId.left(at);
}
}  // namespace standin
