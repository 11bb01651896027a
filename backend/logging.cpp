#include "backend/logging.h"

namespace backend {
Q_LOGGING_CATEGORY(lcBackend, "reelvane.backend")
Q_LOGGING_CATEGORY(lcAuth, "reelvane.backend.auth")
Q_LOGGING_CATEGORY(lcRealtime, "reelvane.backend.realtime")
Q_LOGGING_CATEGORY(lcStorage, "reelvane.backend.storage")
}  // namespace backend
