// A FIFO where a stored file belongs (the settings, the changes an earlier run could not save,
// the encoder figures): the start reads past it at once instead of waiting for a writer for ever,
// says so, and sets it aside as it does a corrupt file, so that nothing is written over it.
#include "platform/AtomicFile.h"
#include "platform/RealtimeEncoderProbe.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace lumivane;

namespace {

// Software figures at once, so a probe's run ends by itself.
class QuickEncoders final : public VideoEncoderFactory {
public:
    std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings&, VideoEncoder::OutputHandler,
                                              std::string& error) override {
        error = "not here";
        return nullptr;
    }
    bool canEncode(VideoCodec, int, int) override { return true; }
    std::string encoderName(VideoCodec, int, int) override { return "libx264"; }
    bool isHardware(VideoCodec, int, int) override { return false; }
    std::optional<double> measureRate(const VideoEncoderSettings&, int, std::chrono::milliseconds,
                                      const std::function<bool()>&) override {
        return 120.0;
    }
};

bool isFifo(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

TEST(FifoInPlace, TheReadDoesNotWaitAndTheFifoIsReportedAndSetAside) {
    using Path = std::filesystem::path;
    struct Case {
        const char* file;
        // Reads the file as the program's start or first use does, then writes it.
        std::function<void(const Path& folder)> readThenWrite;
        // What the file holds once written again.
        std::function<bool(const Path& folder)> written;
    };
    const Case cases[] = {
        {"defaults.json",
         [](const Path& folder) { FileUserDefaults(folder / "defaults.json").setString("k", "v"); },
         [](const Path& folder) { return FileUserDefaults(folder / "defaults.json").string("k") == "v"; }},
        {"unsaved-settings.json",
         [](const Path& folder) {
             FileUserDefaults defaults(folder / "defaults.json", folder / "unsaved-settings.json");
             EXPECT_FALSE(defaults.unsavedReason()) << "nothing taken from it";
         },
         [](const Path&) { return true; }},
        {"encoder-rates.json",
         [](const Path& folder) {
             RealtimeEncoderProbe::Options options;
             options.encoders = std::make_shared<QuickEncoders>();
             options.store = folder / "encoder-rates.json";
             options.machine = "test machine";
             options.streaming = [] { return false; };
             RealtimeEncoderProbe probe(options);
             EXPECT_FALSE(probe.figures(VideoCodec::h264, 1920, 1080).measuredRate)
                 << "nothing taken from it";
             probe.waitForRuns();
         },
         [](const Path& folder) {
             auto bytes = readWholeFile(folder / "encoder-rates.json");
             return bytes &&
                    std::string(bytes->begin(), bytes->end()).find("test machine") != std::string::npos;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testkit::TempDir dir;
        const Path file = dir.path() / c.file;
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        std::string error;
        EXPECT_FALSE(readWholeFile(file, &error));
        EXPECT_EQ(error, file.string() + " is not a regular file");

        auto log = std::make_shared<MemoryUnifiedLog>();
        UnifiedLog::setShared(log);
        c.readThenWrite(dir.path());
        UnifiedLog::setShared(nullptr);

        const Path aside = Path(file) += ".corrupt.1";
        EXPECT_TRUE(isFifo(aside)) << "set aside, not written over";
        EXPECT_FALSE(isFifo(file));
        EXPECT_TRUE(c.written(dir.path()));
        size_t said = 0;
        for (const auto& entry : log->all())
            if (entry.message.find(file.string() + " is not a regular file") != std::string::npos &&
                entry.message.find("moved to " + aside.string()) != std::string::npos)
                ++said;
        EXPECT_EQ(said, 1u);
    }
}
