/*
 * Keeps the process-wide client pointer, which setBackendClient overwrites and backendClient
 * returns.
 */
#include "app/services/backend_client.h"

namespace {
backend::Client* g_backendClient = nullptr;
}

backend::Client* backendClient() { return g_backendClient; }
void setBackendClient(backend::Client* client) { g_backendClient = client; }
