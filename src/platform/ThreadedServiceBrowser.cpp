#include "platform/ThreadedServiceBrowser.h"

#include "platform/LoopInbox.h"
#include "platform/MainThread.h"
#include "platform/UnifiedLog.h"

#include <QDeadlineTimer>
#include <QThread>

#include <map>

namespace lumivane {

struct ThreadedServiceBrowser::Shared final : ServiceBrowser::Delegate {
    using Tell = std::function<void(Delegate&, const ServicePtr&)>;
    // What the backend knew of a service when it reported it.
    struct Known {
        std::optional<std::string> hostName;
        std::vector<std::vector<uint8_t>> addresses;
        std::optional<std::vector<uint8_t>> txt;
    };
    class FrontService;

    // Set before the thread starts, then read on the main thread, and by the last work on the
    // backend's thread.
    QThread* thread = nullptr;
    LoopInbox* context = nullptr; // lives on the thread: work posted to it runs there
    std::weak_ptr<Shared> self;

    // The main thread's.
    bool open = true; // false once the browser has gone: nothing more is posted
    Delegate* delegate = nullptr;
    uint64_t search = 0; // moves on at every search and stop
    bool searching = false;

    // The backend thread's.
    std::unique_ptr<ServiceBrowser> backend;
    uint64_t backendSearch = 0;
    std::map<std::weak_ptr<BrowsedService>, std::shared_ptr<FrontService>, std::owner_less<>> fronts;

    // Runs `work` on the backend's thread, after everything posted before it. Main thread.
    void post(std::function<void(Shared&)> work);
    // Hands a report of the backend's to the main thread. Backend thread.
    void report(const ServicePtr& service, Tell tell);

    void didFindService(const ServicePtr& service, bool moreComing) override {
        report(service,
               [moreComing](Delegate& to, const ServicePtr& s) { to.didFindService(s, moreComing); });
    }
    void didRemoveService(const ServicePtr& service, bool moreComing) override {
        report(service,
               [moreComing](Delegate& to, const ServicePtr& s) { to.didRemoveService(s, moreComing); });
        fronts.erase(service);
    }
    void didResolveAddress(const ServicePtr& service) override {
        report(service, [](Delegate& to, const ServicePtr& s) { to.didResolveAddress(s); });
    }
    void didNotResolve(const ServicePtr& service) override {
        report(service, [](Delegate& to, const ServicePtr& s) { to.didNotResolve(s); });
    }
    void didUpdateTXTRecordData(const ServicePtr& service, const std::vector<uint8_t>& data) override {
        report(service, [data](Delegate& to, const ServicePtr& s) { to.didUpdateTXTRecordData(s, data); });
    }
};

// The main thread's side of one of the backend's services: what the last report knew of it, and
// the way to ask it for more. Main thread only; it may go on any thread.
class ThreadedServiceBrowser::Shared::FrontService final : public BrowsedService {
public:
    FrontService(std::weak_ptr<Shared> shared, std::weak_ptr<BrowsedService> backend, std::string name)
        : shared_(std::move(shared)), backend_(std::move(backend)), name_(std::move(name)) {}

    std::string name() const override { return name_; }
    std::optional<std::string> hostName() const override { return known_.hostName; }
    std::vector<std::vector<uint8_t>> addresses() const override { return known_.addresses; }
    std::optional<std::vector<uint8_t>> txtRecordData() const override { return known_.txt; }

    void resolve(std::chrono::milliseconds timeout) override {
        ask([timeout](BrowsedService& service) { service.resolve(timeout); });
    }
    void startMonitoring() override {
        ask([](BrowsedService& service) { service.startMonitoring(); });
    }
    void stopMonitoring() override {
        ask([](BrowsedService& service) { service.stopMonitoring(); });
    }
    void stop() override {
        ask([](BrowsedService& service) { service.stop(); });
    }

    void learn(Known known) { known_ = std::move(known); }

private:
    void ask(std::function<void(BrowsedService&)> work) {
        if (auto shared = shared_.lock())
            shared->post([backend = backend_, work = std::move(work)](Shared&) {
                if (auto service = backend.lock()) work(*service);
            });
    }

    const std::weak_ptr<Shared> shared_;
    const std::weak_ptr<BrowsedService> backend_;
    const std::string name_;
    Known known_;
};

void ThreadedServiceBrowser::Shared::post(std::function<void(Shared&)> work) {
    if (!open) return;
    context->post([keep = self.lock(), work = std::move(work)] { work(*keep); });
}

void ThreadedServiceBrowser::Shared::report(const ServicePtr& service, Tell tell) {
    auto& front = fronts[service];
    if (!front) front = std::make_shared<FrontService>(self, service, service->name());
    Known known{service->hostName(), service->addresses(), service->txtRecordData()};
    runOnMain([weak = self, search = backendSearch, front, known = std::move(known), tell = std::move(tell)] {
        auto shared = weak.lock();
        if (!shared || !shared->searching || shared->search != search || !shared->delegate) return;
        front->learn(known);
        tell(*shared->delegate, front);
    });
}

ThreadedServiceBrowser::ThreadedServiceBrowser(const std::string& threadName, Make make)
    : shared_(std::make_shared<Shared>()) {
    shared_->self = shared_;
    shared_->thread = new QThread;
    shared_->thread->setObjectName(QString::fromStdString(threadName));
    shared_->context = new LoopInbox;
    shared_->context->moveToThread(shared_->thread);
    shared_->thread->start();
    shared_->post([make = std::move(make)](Shared& shared) {
        shared.backend = make();
        if (shared.backend) shared.backend->setDelegate(&shared);
    });
}

ThreadedServiceBrowser::~ThreadedServiceBrowser() {
    Shared& shared = *shared_;
    shared.delegate = nullptr;
    shared.searching = false;
    shared.post([](Shared& on) {
        if (on.backend) on.backend->setDelegate(nullptr);
        on.backend.reset();
        on.fronts.clear();
        on.context->deleteLater(); // with the thread's last events
        QThread::currentThread()->quit();
    });
    shared.open = false;
    QThread* thread = shared.thread;
    // Deleting it also drops this, when the thread ends in time.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->wait(QDeadlineTimer(kEndWait))) {
        delete thread;
        return;
    }
    logPlain("Lumivane: " + thread->objectName().toStdString() +
             " still waits for an answer; it ends by itself once it has one");
}

void ThreadedServiceBrowser::setDelegate(Delegate* delegate) {
    shared_->delegate = delegate;
}

void ThreadedServiceBrowser::searchForServices(const std::string& type, const std::string& domain) {
    const uint64_t search = ++shared_->search;
    shared_->searching = true;
    shared_->post([search, type, domain](Shared& on) {
        on.backendSearch = search;
        on.fronts.clear();
        if (on.backend) on.backend->searchForServices(type, domain);
    });
}

void ThreadedServiceBrowser::stop() {
    const uint64_t search = ++shared_->search;
    shared_->searching = false;
    shared_->post([search](Shared& on) {
        on.backendSearch = search;
        if (on.backend) on.backend->stop();
        on.fronts.clear();
    });
}

} // namespace lumivane
