#include "platform/RealtimeEncoderProbe.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"
#include "platform/MoveAside.h"
#include "platform/Paths.h"
#include "platform/UnifiedLog.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <pthread.h>

#include <fstream>
#include <span>
#include <thread>

namespace lumivane {

namespace {

std::string keyOf(VideoCodec codec, int width, int height) {
    return std::to_string(videoCodecType(codec)) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

// The store is one flat object: {"machine": "<machine>", "<key>": <frames a second>,
// "<key> encoder": "<encoder name>", ...}. A handful of codecs and sizes fit many times over.
constexpr size_t kMaxStoreBytes = 64 * 1024;
constexpr const char* kEncoderSuffix = " encoder";

// The store as read: absent when there is none. Anything but a flat object within the bound, or
// something there that cannot be read (a FIFO), is outside input gone wrong: it is moved aside,
// said once, and the probe measures afresh.
std::optional<nlohmann::json> readStore(const std::filesystem::path& path) {
    std::string error;
    bool tooLarge = false;
    auto bytes = readWholeFile(path, kMaxStoreBytes, &tooLarge, &error);
    if (!bytes && !tooLarge && error.empty()) return std::nullopt;
    std::string why = tooLarge ? "larger than " + std::to_string(kMaxStoreBytes / 1024) + " KB" : error;
    if (bytes) {
        // One level: a nested document is refused as soon as its second level opens.
        auto json = parseBoundedJson(std::span<const uint8_t>(*bytes), &error, 1);
        if (!json.is_discarded() && json.is_object()) return json;
        why = json.is_discarded() ? error : "not an object";
    }
    std::string moveError;
    const auto aside = moveAsideNumbered(path, &moveError);
    logPlain("encoder rates file " + path.string() + " is unusable (" + logSafeField(why, 160) + "); " +
             (aside ? "moved to " + aside->string() : "cannot be moved aside: " + moveError) +
             "; measuring again");
    return std::nullopt;
}

bool holdsMachine(const nlohmann::json& json, const std::string& machine) {
    auto found = json.find("machine");
    return found != json.end() && found->is_string() && found->get_ref<const std::string&>() == machine;
}

VideoEncoderSettings probeSettings(VideoCodec codec, int width, int height) {
    // The pipeline's numbers for a 60 fps stream at the size (speed first, no frame delay).
    VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = 60;
    settings.averageBitRate = int64_t(width) * height * 15;
    return settings;
}

} // namespace

RealtimeEncoderProbe::RealtimeEncoderProbe() : RealtimeEncoderProbe(Options{}) {}

RealtimeEncoderProbe::RealtimeEncoderProbe(Options options) : options_(std::move(options)) {}

RealtimeEncoderProbe::~RealtimeEncoderProbe() {
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
}

RealtimeEncoderProbe& RealtimeEncoderProbe::shared() {
    // The encoder service is made before the probe, so that at exit it is destroyed after it: the
    // probe's end stops and joins its worker, which would otherwise start its next run on a service
    // already gone.
    static const bool encodersFirst = bool(VideoEncoderFactory::current());
    static RealtimeEncoderProbe probe;
    (void)encodersFirst;
    return probe;
}

std::string RealtimeEncoderProbe::thisMachine() {
    return cpuModel() + " | " + std::to_string(usableCoreCount()) + " cores | libavcodec " +
           std::to_string(avcodec_version() >> 16) + "." + std::to_string((avcodec_version() >> 8) & 0xFF) +
           "." + std::to_string(avcodec_version() & 0xFF);
}

std::filesystem::path RealtimeEncoderProbe::defaultStore() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::filesystem::path base = cache && cache[0] == '/' ? cache : paths::homeDir() / ".cache";
    return base / "Lumivane" / "encoder-rates.json";
}

std::shared_ptr<VideoEncoderFactory> RealtimeEncoderProbe::encoders() const {
    return options_.encoders ? options_.encoders : VideoEncoderFactory::current();
}

bool RealtimeEncoderProbe::canEncode(VideoCodec codec, int width, int height) {
    return encoders()->canEncode(codec, width, height);
}

bool RealtimeEncoderProbe::canEncodeInRealTime(VideoCodec codec, int width, int height, int framesPerSecond) {
    const Figures known = figures(codec, width, height);
    if (known.encoder.empty()) return false;
    if (known.hardware) return true;
    if (!known.measuredRate) return codec == VideoCodec::h264;
    return *known.measuredRate >= kMargin * framesPerSecond;
}

RealtimeEncoderProbe::Figures RealtimeEncoderProbe::figures(VideoCodec codec, int width, int height) {
    // The encoder service opens its test session outside our lock.
    auto service = encoders();
    Figures figures;
    figures.encoder = service->encoderName(codec, width, height);
    if (figures.encoder.empty()) return figures;
    figures.hardware = service->isHardware(codec, width, height);
    if (figures.hardware) return figures;
    const std::string key = keyOf(codec, width, height);
    const auto stored = storedRate(key);
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[key];
    if (!entry.started) startRun({codec, width, height, key});
    figures.running = !entry.done;
    if (entry.done && entry.rate) {
        figures.measuredRate = entry.rate;
        figures.measuredHere = true;
    } else {
        figures.measuredRate = stored;
    }
    return figures;
}

void RealtimeEncoderProbe::startRun(Run run) {
    entries_[run.key].started = true;
    ++runsStarted_;
    queued_.push_back(std::move(run));
    if (working_) return;
    // The worker that ended last has nothing left to do: it is joined before a new one starts.
    if (worker_.joinable()) worker_.join();
    working_ = true;
    worker_ = std::thread([this] { work(); });
}

bool RealtimeEncoderProbe::streaming() const {
    return options_.streaming ? options_.streaming() : LiveSoftwareStream::count() > 0;
}

void RealtimeEncoderProbe::work() {
    pthread_setname_np(pthread_self(), "Lumivane probe");
    for (;;) {
        // A stream needs the cores more than a figure does; it is looked for now and then.
        while (!stopping_ && streaming())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Run next;
        {
            std::lock_guard lock(mutex_);
            if (queued_.empty() || stopping_) {
                working_ = false;
                return;
            }
            next = std::move(queued_.front());
            queued_.pop_front();
        }
        if (measure(next)) continue;
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(next));
    }
}

bool RealtimeEncoderProbe::measure(const Run& run) {
    auto service = encoders();
    // A run needs no longer than the fastest stream's frames take at the margin: past that, the
    // answer is "no" at any rate, and the frames so far tell by how much.
    const auto longest =
        std::chrono::milliseconds(int64_t(1000.0 * options_.frames / (kMargin * kFastestRate)));
    bool yielded = false;
    const auto rate =
        service->measureRate(probeSettings(run.codec, run.width, run.height), options_.frames, longest, [&] {
            yielded = yielded || streaming();
            return stopping_.load() || yielded;
        });
    if (yielded && !stopping_) return false;
    if (rate) storeRate(run.key, service->encoderName(run.codec, run.width, run.height), *rate);
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[run.key];
    entry.done = true;
    entry.rate = rate;
    return true;
}

std::optional<double> RealtimeEncoderProbe::storedRate(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!stored_) {
        stored_.emplace();
        const auto path = options_.store ? *options_.store : defaultStore();
        const std::string machine = options_.machine ? *options_.machine : thisMachine();
        // Figures of another machine, another core count or other encoder libraries do not count.
        if (auto json = readStore(path); json && holdsMachine(*json, machine))
            for (const auto& [name, value] : json->items())
                if (name != "machine" && value.is_number()) (*stored_)[name] = value.get<double>();
    }
    if (auto found = stored_->find(key); found != stored_->end()) return found->second;
    return std::nullopt;
}

void RealtimeEncoderProbe::storeRate(const std::string& key, const std::string& encoder, double rate) {
    const auto path = options_.store ? *options_.store : defaultStore();
    const std::string machine = options_.machine ? *options_.machine : thisMachine();
    std::lock_guard lock(mutex_);
    auto json = readStore(path).value_or(nlohmann::json::object());
    if (!holdsMachine(json, machine)) json = {{"machine", machine}};
    json[key] = rate;
    json[key + kEncoderSuffix] = encoder;
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (text.size() <= kMaxStoreBytes && ensureDirectory(path.parent_path(), 0700))
        writeFileAtomically(path, text, 0600);
}

} // namespace lumivane
