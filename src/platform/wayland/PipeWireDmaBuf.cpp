#include "platform/wayland/PipeWireDmaBuf.h"

#include <linux/dma-buf.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <cerrno>

namespace lumivane {
namespace {

bool sync(int fd, uint64_t flags) {
    dma_buf_sync request{flags};
    int result;
    do {
        result = ::ioctl(fd, DMA_BUF_IOCTL_SYNC, &request);
    } while (result < 0 && (errno == EINTR || errno == EAGAIN));
    return result == 0;
}

} // namespace

std::unique_ptr<DmaBufMapping> DmaBufMapping::map(int fd, size_t size) {
    if (fd < 0 || size == 0) return nullptr;
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    return std::unique_ptr<DmaBufMapping>(new DmaBufMapping(fd, static_cast<const uint8_t*>(data), size));
}

DmaBufMapping::~DmaBufMapping() {
    ::munmap(const_cast<uint8_t*>(data_), size_);
}

DmaBufMapping::ReadAccess::ReadAccess(const DmaBufMapping& mapping)
    : fd_(mapping.fd_), ok_(sync(fd_, DMA_BUF_SYNC_START | DMA_BUF_SYNC_READ)) {}

DmaBufMapping::ReadAccess::~ReadAccess() {
    if (ok_) sync(fd_, DMA_BUF_SYNC_END | DMA_BUF_SYNC_READ);
}

} // namespace lumivane
