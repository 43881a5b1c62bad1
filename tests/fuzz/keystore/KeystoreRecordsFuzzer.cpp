// Stored items are outside input: a damaged or planted Keychain file, identity or peer record
// must read as a failure or an unknown peer, never crash. The first byte picks what the rest is.
#include "platform/Keychain.h"
#include "platform/linux/FileKeychain.h"
#include "platform/sim/MemoryKeychain.h"
#include "secure/qel_keystore.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace lumivane;

namespace {
const char* kService = "com.vellacor.lumivane.pairing";

// The file keychain's folder, made on first use and removed as the fuzzer exits.
struct FileRoot {
    std::filesystem::path path;
    FileRoot() {
        std::string templ = (std::filesystem::temp_directory_path() / "lumivane-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        path = templ;
    }
    ~FileRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& fileRoot() {
    static const FileRoot root;
    return root.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        std::freopen("/dev/null", "w", stderr);
        return qel_sec_global_init() == 0;
    }();
    if (!ready || size < 1) return 0;
    const uint8_t mode = data[0] % 3;
    std::span<const uint8_t> body(data + 1, size - 1);

    if (mode == 2) {
        FileKeychain keychain(fileRoot());
        const auto dir = fileRoot() / kService;
        std::filesystem::create_directories(dir);
        {
            std::ofstream out(dir / "item", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        }
        SecretBytes bytes;
        std::string label;
        keychain.copy(kService, "item", bytes);
        keychain.copyLabel(kService, "item", label);
        return 0;
    }

    auto keychain = std::make_shared<MemoryKeychain>();
    Keychain::setCurrent(keychain);
    qel_keystore ks;
    qel_keystore_init(&ks, kService, 2);
    if (mode == 0) {
        keychain->add(kService, "identity", "", body);
        qel_sec_identity identity;
        qel_keystore_load_identity(&ks, "fuzz", &identity);
    } else {
        // The record under an identifier of its own key when it has one, so both checks run.
        uint8_t id[16] = {};
        if (body.size() >= 33) qel_sec_id_from_public(body.data() + 1, id);
        char hex[33];
        qel_sec_id_hex(id, hex);
        keychain->add(kService, std::string("peer.") + hex, "", body);
        keychain->add(kService, "peer.other", "", body);
        uint8_t pub[32];
        char name[65];
        qel_keystore_find_peer(&ks, id, pub, name);
        qel_keystore_peer peers[4];
        qel_keystore_list_peers(&ks, peers, 4);
        const uint8_t fresh[32] = {9};
        qel_keystore_save_peer(&ks, fresh, fresh, "new peer");
    }
    Keychain::setCurrent(nullptr);
    return 0;
}
