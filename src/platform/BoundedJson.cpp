#include "platform/BoundedJson.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lumivane {

namespace {

// Builds the document as nlohmann's own builder does, but moves each string (and key) out of the
// parser's buffer instead of copying it, and stops at the first container past the depth bound.
class BoundedDomBuilder {
public:
    using json = nlohmann::json;
    BoundedDomBuilder(json& root, size_t maxDepth, size_t maxRootItems)
        : root_(root), maxDepth_(maxDepth), maxRootItems_(maxRootItems) {}

    bool null() { return put(json(nullptr)); }
    bool boolean(bool value) { return put(json(value)); }
    bool number_integer(json::number_integer_t value) { return put(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(json(value)); }
    bool string(json::string_t& value) { return put(json(std::move(value))); }
    bool binary(json::binary_t& value) { return put(json(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& key) {
        // A repeated key keeps its last value, as the document parser does.
        member_ = &(*open_.back())[std::move(key)];
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    template <typename Exception> bool parse_error(std::size_t, const std::string&, const Exception& e) {
        reason_ = e.what();
        return false;
    }

    const std::string& reason() const { return reason_; }

private:
    bool open(json container) {
        if (open_.size() >= maxDepth_) {
            reason_ = "nested deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        if (!roomAtTop()) return false;
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool put(json value) {
        if (!roomAtTop()) return false;
        place(std::move(value));
        return true;
    }
    bool roomAtTop() {
        if (open_.size() != 1 || !open_.back()->is_array() || open_.back()->size() < maxRootItems_)
            return true;
        reason_ = "more than " + std::to_string(maxRootItems_) + " items";
        return false;
    }
    // Only the innermost open container grows, so the pointers to the outer ones stay valid.
    json* place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        *member_ = std::move(value);
        return member_;
    }

    json& root_;
    size_t maxDepth_;
    size_t maxRootItems_;
    std::vector<json*> open_;
    json* member_ = nullptr;
    std::string reason_;
};

template <class Bytes>
nlohmann::json parse(const Bytes& bytes, std::string* error, size_t maxDepth, size_t maxRootItems) {
    nlohmann::json root;
    BoundedDomBuilder builder(root, maxDepth, maxRootItems);
    if (nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder)) return root;
    if (error) *error = builder.reason().empty() ? "not JSON" : builder.reason();
    // The part built so far goes away here, and is at most maxDepth deep.
    return nlohmann::json::value_t::discarded;
}

} // namespace

size_t jsonDepth(const nlohmann::json& value) {
    size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [item, above] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) continue;
        deepest = std::max(deepest, above + 1);
        for (const auto& child : *item)
            pending.emplace_back(&child, above + 1);
    }
    return deepest;
}

nlohmann::json parseBoundedJson(std::span<const uint8_t> bytes, std::string* error, size_t maxDepth,
                                size_t maxRootItems) {
    return parse(bytes, error, maxDepth, maxRootItems);
}

nlohmann::json parseBoundedJson(std::string_view text, std::string* error, size_t maxDepth,
                                size_t maxRootItems) {
    return parse(text, error, maxDepth, maxRootItems);
}

} // namespace lumivane
