#include "app/services/api_transport.h"

namespace {

class NetworkApiTransport final : public ApiTransport {
public:
    QCoro::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
        return _transport.send(std::move(request));
    }

private:
    backend::Transport _transport;
};

}  // namespace

std::shared_ptr<ApiTransport> networkApiTransport() {
    // Kept to the end of the process on purpose: a network manager destroyed
    // after the application object is gone can take the process down on exit.
    static const auto* transport = new std::shared_ptr<ApiTransport>(std::make_shared<NetworkApiTransport>());
    return *transport;
}
