#pragma once

// Log categories of the hosted-backend client. Nothing logged here ever holds
// a key, a token, a password, a one-time code, a request header or a callback
// link: those carry credentials.

#include <QLoggingCategory>

namespace backend {
Q_DECLARE_LOGGING_CATEGORY(lcBackend)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
}  // namespace backend
