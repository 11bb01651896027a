#include "backend/client.h"

namespace backend {

Client::Client(const QUrl& baseUrl, const QString& key, QObject* parent)
    : QObject(parent), _baseUrl(baseUrl), _key(key), _auth(new Auth(*this)) {
    // Service paths are appended to the base; a trailing slash would double them.
    QString path = _baseUrl.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    _baseUrl.setPath(path);
}

Client::~Client() = default;

}  // namespace backend
