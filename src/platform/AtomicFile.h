#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane {

// Replaces `path` with `bytes` so that a reader sees either the old file or the new one, never
// a part: a temporary file beside it, created with `mode` from the first byte, written, synced
// and renamed over the target, then the folder synced. Returns false with `error` set on failure
// (the old file is then untouched).
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, mode_t mode,
                         std::string* error = nullptr);
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text, mode_t mode,
                         std::string* error = nullptr);

// Reads a whole regular file, refusing symbolic links and anything else that is not a regular
// file (a FIFO, a device) without waiting on it; absent when it does not exist or cannot be read
// (`error` tells which, empty for "does not exist").
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path,
                                                  std::string* error = nullptr);
// The same for a file of at most `maxBytes`: a longer one is not read past the bound, and is
// absent with `tooLarge` set.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, size_t maxBytes,
                                                  bool* tooLarge, std::string* error = nullptr);
// The same through symbolic links, for a file a package or the person may place as one (an
// installed file, an autostart entry): what the link leads to must still be a regular file.
std::optional<std::vector<uint8_t>> readWholeFileThroughLinks(const std::filesystem::path& path,
                                                              size_t maxBytes, bool* tooLarge,
                                                              std::string* error = nullptr);

// The last `maxBytes` of a regular file, refused as readWholeFile refuses (links, FIFOs, devices)
// without waiting. A caller that must know whether a line was cut reads one byte more.
std::optional<std::vector<uint8_t>> readFileTail(const std::filesystem::path& path, size_t maxBytes,
                                                 std::string* error = nullptr);

// Creates the folder and its parents; the last component gets `mode` even if it existed.
bool ensureDirectory(const std::filesystem::path& dir, mode_t mode, std::string* error = nullptr);

} // namespace lumivane
