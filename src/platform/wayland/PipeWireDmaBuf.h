#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumivane {

// A DMA-BUF picture mapped for reading in this process. The kernel keeps such memory coherent only
// inside a read bracketed by DMA_BUF_IOCTL_SYNC, which ReadAccess does.
class DmaBufMapping {
public:
    // Maps the first `size` bytes of the buffer `fd`; none when it cannot be mapped.
    static std::unique_ptr<DmaBufMapping> map(int fd, size_t size);
    ~DmaBufMapping();
    DmaBufMapping(const DmaBufMapping&) = delete;
    DmaBufMapping& operator=(const DmaBufMapping&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    // One read of the mapping: `ok()` is false when the buffer refused the start of the read (the
    // picture is then not read).
    class ReadAccess {
    public:
        explicit ReadAccess(const DmaBufMapping& mapping);
        ~ReadAccess();
        ReadAccess(const ReadAccess&) = delete;
        ReadAccess& operator=(const ReadAccess&) = delete;
        bool ok() const { return ok_; }

    private:
        int fd_;
        bool ok_;
    };

private:
    DmaBufMapping(int fd, const uint8_t* data, size_t size) : fd_(fd), data_(data), size_(size) {}

    int fd_;
    const uint8_t* data_;
    size_t size_;
};

} // namespace lumivane
