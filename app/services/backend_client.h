#pragma once

namespace backend {
class Client;
}

// The process-wide client of the catalogue project. Start-up creates it; it is
// null before that and when its creation failed.
backend::Client* backendClient();
void setBackendClient(backend::Client* client);
