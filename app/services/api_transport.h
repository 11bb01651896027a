#pragma once

// The one way ApiService reaches the network: a request in, the whole answer
// out. Tests of the logic above it hand ApiService a fake; everything else
// uses networkApiTransport().

#include "backend/http.h"

#include <memory>

#include <qcoro/qcorotask.h>

class ApiTransport {
public:
    virtual ~ApiTransport() = default;
    // Never throws: a missing answer is reported in the response.
    virtual QCoro::Task<backend::HttpResponse> send(backend::HttpRequest request) = 0;
};

// Requests over QNetworkAccessManager, shared by every ApiService of the
// thread that first asked for it (the UI thread).
std::shared_ptr<ApiTransport> networkApiTransport();
