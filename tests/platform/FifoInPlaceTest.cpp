// A FIFO where a stored file belongs (the settings, the changes an earlier run could not save,
// the encoder figures): the start reads past it at once instead of waiting for a writer for ever,
// says so, and sets it aside as it does a corrupt file, so that nothing is written over it.
#include "platform/AtomicFile.h"
#include "platform/RealtimeEncoderProbe.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/FileKeychain.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include "testing/ProbeRuns.h"
#include "testing/TempHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <thread>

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

// Whether `read` ends by itself with a FIFO at `fifo`; one that waits on it is let go by a writer
// that comes and goes, so that the test ends either way.
bool endsWithoutAWriter(const std::function<void()>& read, const std::filesystem::path& fifo) {
    std::promise<void> ended;
    auto done = ended.get_future();
    std::thread reader([&] {
        read();
        ended.set_value();
    });
    const bool byItself = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    reader.join();
    return byItself;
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
             EXPECT_TRUE(testkit::probeRunsEnd(probe, {VideoCodec::h264}, 1920, 1080));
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

// A FIFO where a file read at start belongs (the autostart entry, a keychain item), also behind a
// link: the read is refused at once, as of something that is no such file, instead of waiting.
TEST(FifoInPlace, FilesReadAtStartAreNotWaitedOn) {
    using Path = std::filesystem::path;
    struct Case {
        const char* what;
        // Where the FIFO goes, in a folder of the test's.
        std::function<Path(const Path& folder)> place;
        // Reads the file as the start does; true when the read came out as it should.
        std::function<bool(const Path& folder)> read;
    };
    const auto readAutostartEntry = [](const Path& folder) {
        return XdgAutostartLoginItem(folder / "lumivane-sender.desktop", "/usr/bin/lumivane-sender")
                   .status() == LoginItem::Status::notRegistered;
    };
    const Case cases[] = {
        {"the autostart entry", [](const Path& folder) { return folder / "lumivane-sender.desktop"; },
         readAutostartEntry},
        {"the autostart entry, a link to the FIFO",
         [](const Path& folder) {
             std::filesystem::create_symlink(folder / "entry-fifo", folder / "lumivane-sender.desktop");
             return folder / "entry-fifo";
         },
         readAutostartEntry},
        {"a keychain item",
         [](const Path& folder) {
             FileKeychain keychain(folder / "keychain");
             EXPECT_EQ(keychain.add("service", "other", "label", std::vector<uint8_t>{1}), errSecSuccess);
             return keychain.itemPath("service", "identity");
         },
         [](const Path& folder) {
             SecretBytes data;
             return FileKeychain(folder / "keychain").copy("service", "identity", data) == errSecDecode;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const Path fifo = c.place(dir.path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        bool asItShould = false;
        EXPECT_TRUE(endsWithoutAWriter([&] { asItShould = c.read(dir.path()); }, fifo))
            << "waited on the FIFO";
        EXPECT_TRUE(asItShould);
    }
}

// Through a link: what it leads to is read when it is a regular file within the bound.
TEST(FifoInPlace, AReadThroughALinkTakesARegularFileWithinItsBound) {
    testkit::TempDir dir;
    const auto file = dir.path() / "file", link = dir.path() / "link";
    ASSERT_TRUE(writeFileAtomically(file, std::string("12345"), 0600));
    std::filesystem::create_symlink(file, link);
    const auto bytes = readWholeFileThroughLinks(link, 5, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "12345");
    bool tooLarge = false;
    EXPECT_FALSE(readWholeFileThroughLinks(link, 4, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_FALSE(readWholeFile(link, 5, nullptr)) << "the stored files' reader still refuses links";
}
