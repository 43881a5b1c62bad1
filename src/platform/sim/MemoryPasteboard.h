#pragma once
#include "platform/Pasteboard.h"

namespace lumivane {

// A pasteboard of its own: every write counts as a change; tests can put non-text content on it.
class MemoryPasteboard final : public Pasteboard {
public:
    int64_t changeCount() override { return changeCount_; }
    std::optional<std::string> string() override { return text_; }
    void setString(const std::string& text) override {
        text_ = text;
        ++changeCount_;
    }
    // Something that is not plain text (a picture, a file).
    void setOther() {
        text_.reset();
        ++changeCount_;
    }

private:
    int64_t changeCount_ = 0;
    std::optional<std::string> text_;
};

} // namespace lumivane
