#pragma once

#include "testbackend/http_server.h"

namespace testbackend {

class TestBackend;

// The control endpoints under /__control/: what TestBackend offers in-process,
// as JSON over HTTP for a runner in another process (see README.md). Runs on
// the backend's thread.
HttpResponse handleControl(TestBackend& backend, const HttpRequest& request);

}  // namespace testbackend
