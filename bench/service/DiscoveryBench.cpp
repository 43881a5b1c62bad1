// What listing N advertised receivers costs the main thread: N scripted services found and
// resolved in one event-loop turn, then the turn's notification (the list holds at most
// KGReceiverDiscovery::kMaxReceivers of them); and N records inserted into the ordered list with
// no cap, which is the part that grows with N.
#include "platform/ServiceBrowser.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/ScriptedServiceBrowser.h"
#include "service/KGDiscoveredReceiver.h"
#include "service/KGReceiverDiscovery.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace lumivane;

namespace {

// Names in an order unrelated to the sorted one, with case variants among them.
std::string nameOf(int64_t i) {
    const int64_t scrambled = (i * 7919) % 100003;
    return (i % 3 == 0 ? "studio " : "Studio ") + std::to_string(scrambled);
}

void BM_DiscoveryListsScriptedInstances(benchmark::State& state) {
    const int64_t count = state.range(0);
    size_t listed = 0;
    for (auto _ : state) {
        auto owned = std::make_unique<ScriptedServiceBrowser>();
        ScriptedServiceBrowser* browser = owned.get();
        KGReceiverDiscovery discovery(std::move(owned));
        int notifications = 0;
        auto subscription = discovery.observe([&] { ++notifications; });
        for (int64_t i = 0; i < count; ++i) {
            auto service = browser->find(nameOf(i), i + 1 < count);
            service->setTXT({{"name", nameOf(i)},
                             {"ip", "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)}});
            browser->resolve(service);
        }
        QCoreApplication::processEvents();
        listed = discovery.receivers().size();
        benchmark::DoNotOptimize(notifications);
    }
    state.counters["listed"] = static_cast<double>(listed);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DiscoveryListsScriptedInstances)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_OrderedUpsert(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::vector<KGDiscoveredReceiver> records;
    for (int64_t i = 0; i < count; ++i) {
        KGDiscoveredReceiver record;
        record.serviceName = "service " + std::to_string(i);
        record.receiverName = nameOf(i);
        record.preferredIP = "10.1.0." + std::to_string(i % 250);
        records.push_back(record);
    }
    for (auto _ : state) {
        std::vector<KGDiscoveredReceiver> list;
        for (const auto& record : records)
            KGReceiverRecords::upsert(list, record);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OrderedUpsert)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
