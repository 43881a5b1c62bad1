// A program that ends its application again and again while connections cancel and their last
// callbacks hop to the main thread, and while another thread keeps hopping there: what a program
// quitting during a connection's end does. Even rounds end their connections first, as a
// program's entry point does; odd rounds let them end while the application goes away.
// Exits 0 when every round ended; a crash is the failure.
#include "platform/MainThread.h"
#include "platform/NetConnection.h"
#include "platform/SerialQueue.h"
#include "platform/linux/LinuxBackends.h"

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {
// A loopback port that accepts connections (the kernel's backlog does; nobody reads).
uint16_t listenOnLoopback(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}
} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    int listener = -1;
    const uint16_t port = listenOnLoopback(listener);
    if (port == 0) {
        std::perror("app-end-probe: listen");
        return 2;
    }
    for (int round = 0; round < rounds; ++round) {
        auto app = std::make_unique<QCoreApplication>(argc, argv);
        auto queue = std::make_shared<SerialQueue>("probe.connection");
        std::vector<std::shared_ptr<NetConnection>> connections;
        for (int i = 0; i < 4; ++i) {
            auto connection = NetConnection::make(NetEndpoint{"127.0.0.1", port}, NetParameters{});
            connection->setStateUpdateHandler([](const NetConnection::State&) { runOnMain([] {}); });
            connection->start(queue);
            connections.push_back(std::move(connection));
        }
        std::atomic<bool> stop{false};
        std::thread hopper([&] {
            while (!stop)
                runOnMain([] {});
        });
        QTimer::singleShot(1, [&] {
            for (auto& connection : connections)
                connection->cancel();
            QCoreApplication::quit();
        });
        app->exec();
        if (round % 2 == 0 && !NetConnection::cancelAllAndWait(10s)) {
            std::fprintf(stderr, "app-end-probe: connections did not end within 10 s\n");
            return 3;
        }
        connections.clear();
        queue.reset();
        app.reset();
        stop = true;
        hopper.join();
    }
    ::close(listener);
    return 0;
}
