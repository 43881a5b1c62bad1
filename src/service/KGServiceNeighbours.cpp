#include "service/KGServiceNeighbours.h"

#include "link/QELSecureOneShot.h"
#include "platform/MainThread.h"
#include "service/KGRelaunch.h"

#include <QCoreApplication>

namespace lumivane {

void KGServiceNeighbours::subscribeToReceivers(
    std::function<void(const std::vector<KGDiscoveredReceiver>&)> onReceivers) {
    onReceivers({});
}

void KGServiceNeighbours::subscribeToAddons(std::function<void()> onChange) {
    onChange();
}

bool KGServiceNeighbours::sendOneShot(std::vector<uint8_t> packet, std::vector<std::string> hosts,
                                      std::vector<uint8_t> expectedID,
                                      std::shared_ptr<QELPairingStore> store) {
    return QELSecureOneShot::send(std::move(packet), std::move(hosts), std::move(expectedID),
                                  std::move(store));
}

void KGServiceNeighbours::terminate() {
    // On a later turn, after the work already handed to the main thread: a wait the quit stopped
    // (the automation's) resumes there and ends its coroutine, which the event loop's end would
    // otherwise leave suspended for good.
    runOnMain([] {
        if (auto* app = QCoreApplication::instance()) app->quit();
    });
}

std::string KGServiceNeighbours::programPath() const {
    return KGRelaunch::ownExecutable();
}

} // namespace lumivane
