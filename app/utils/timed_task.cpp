#include "app/utils/timed_task.h"

namespace timedtask {

namespace {
std::chrono::milliseconds g_limit{15000};
}

std::chrono::milliseconds defaultLimit() { return g_limit; }
void setDefaultLimit(std::chrono::milliseconds limit) { g_limit = limit; }

backend::Error timeoutError() {
    return backend::Error(backend::Error::Kind::Timeout, QStringLiteral("Network error: the request timed out"));
}

}  // namespace timedtask
