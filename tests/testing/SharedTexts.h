#pragma once
#include "support/KGLocalizationStore.h"

#include <mutex>
#include <utility>

namespace lumivane {

struct KGLocalizationStoreTestAccess {
    // Forgets every table the shared store loaded and looks where `candidates` says from now on.
    static void lookIn(KGLocalizationStore::CandidateList candidates) {
        auto& store = KGLocalizationStore::shared();
        std::lock_guard guard(store.lock_);
        store.candidates_ = std::move(candidates);
        store.cache_.clear();
    }
};

} // namespace lumivane
