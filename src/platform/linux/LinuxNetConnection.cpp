#include "platform/linux/LinuxNetConnection.h"

#include "platform/linux/NetConnectionCore.h"

namespace lumivane {

bool LinuxNetConnection::cancelAllAndWait(std::chrono::milliseconds bound) {
    return NetConnectionCore::cancelAllAndWait(bound);
}

LinuxNetConnection::LinuxNetConnection(NetEndpoint endpoint, NetParameters parameters)
    : core_(std::make_shared<NetConnectionCore>(std::move(endpoint), std::move(parameters))) {}

// The I/O thread and queued callbacks keep the core alive until the cancellation has run.
LinuxNetConnection::~LinuxNetConnection() {
    core_->cancel();
}

const NetEndpoint& LinuxNetConnection::endpoint() const {
    return core_->endpoint();
}
NetConnection::State LinuxNetConnection::state() const {
    return core_->state();
}

void LinuxNetConnection::setStateUpdateHandler(StateUpdateHandler handler) {
    core_->setStateUpdateHandler(std::move(handler));
}

void LinuxNetConnection::setViabilityUpdateHandler(ViabilityUpdateHandler handler) {
    core_->setViabilityUpdateHandler(std::move(handler));
}

void LinuxNetConnection::start(std::shared_ptr<SerialQueue> queue) {
    core_->start(std::move(queue));
}

void LinuxNetConnection::receive(size_t minimumIncompleteLength, size_t maximumLength,
                                 ReceiveCompletion completion) {
    core_->receive(minimumIncompleteLength, maximumLength, std::move(completion));
}

void LinuxNetConnection::send(std::vector<uint8_t> content, NetContentContext context, bool isComplete,
                              NetSendCompletion completion) {
    core_->send(std::move(content), context, isComplete, std::move(completion));
}

void LinuxNetConnection::cancel() {
    core_->cancel();
}

} // namespace lumivane
