#include "link/QELPacketTransport.h"

namespace lumivane {

namespace {
class NetConnectionTransport final : public QELPacketTransport {
public:
    explicit NetConnectionTransport(std::shared_ptr<NetConnection> connection)
        : connection_(std::move(connection)) {}

    void send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
              NetSendCompletion completion) override {
        connection_->send(std::move(content), context, isComplete, std::move(completion));
    }
    void cancel() override { connection_->cancel(); }

private:
    std::shared_ptr<NetConnection> connection_;
};
} // namespace

std::shared_ptr<QELPacketTransport> QELPacketTransport::over(std::shared_ptr<NetConnection> connection) {
    return std::make_shared<NetConnectionTransport>(std::move(connection));
}

} // namespace lumivane
