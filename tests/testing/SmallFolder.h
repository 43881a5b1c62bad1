#pragma once
// A folder on a small tmpfs of its own that a test can make read-only or fill up, in the test
// process's own mount namespace: nothing mounted reaches the rest of the machine. Processes the
// test starts from the same thread see it too.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace lumivane::testkit {

class SmallFolder {
public:
    enum class Fault { readOnly, full };

    // Empty when this process may not mount (no CAP_SYS_ADMIN); the reason then says why. The
    // namespace is the calling thread's: the test's own.
    static std::string enterPrivateMounts() {
        static std::string why = [] {
            if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("private mounts: ") + std::strerror(errno);
            return std::string();
        }();
        return why;
    }

    // `mode` in octal, as tmpfs takes it: "1777" for a folder every user shares.
    explicit SmallFolder(std::filesystem::path path, std::string mode = "0700")
        : path_(std::move(path)), options_("size=1m,mode=" + mode) {
        std::filesystem::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options_.c_str()) == 0;
    }
    ~SmallFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;
    bool mounted() const { return mounted_; }

    void breakWith(Fault fault) {
        if (fault == Fault::readOnly) {
            // A file open for writing (a save under way) holds a read-only remount back for as
            // long as the write takes: try again until it is done.
            int result = remount(MS_RDONLY);
            for (int tries = 0; result != 0 && errno == EBUSY && tries < 100; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                result = remount(MS_RDONLY);
            }
            ASSERT_EQ(result, 0) << std::strerror(errno);
            return;
        }
        std::ofstream filler(path_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    void heal() {
        ASSERT_EQ(remount(0), 0) << std::strerror(errno);
        std::filesystem::remove(path_ / "filler");
    }

private:
    int remount(unsigned long flags) {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | flags, options_.c_str());
    }
    std::filesystem::path path_;
    std::string options_;
    bool mounted_ = false;
};

} // namespace lumivane::testkit
