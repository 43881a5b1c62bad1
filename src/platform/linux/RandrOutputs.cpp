#include "platform/linux/RandrOutputs.h"

#include "platform/linux/RandrScreen.h"
#include "platform/linux/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lumivane {

namespace {

std::string outputsError(xcb_generic_error_t* error) {
    if (!error) return {};
    const std::string text = "X error " + std::to_string(error->error_code);
    std::free(error);
    return text;
}

bool madeForThis(const std::string& name) {
    return name.rfind("VIRTUAL", 0) == 0 || name.rfind("DUMMY", 0) == 0;
}

using Resources = XcbReply<xcb_randr_get_screen_resources_current_reply_t>;

Resources resourcesOf(xcb_connection_t* c, uint32_t root) {
    return xcbReply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
}

std::string outputName(const xcb_randr_get_output_info_reply_t* info) {
    return {reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
            size_t(xcb_randr_get_output_info_name_length(info))};
}

} // namespace

RandrOutputs::RandrOutputs(const RandrScreen& screen) : c_(screen.connection()), root_(screen.root()) {}

std::vector<RandrOutputs::Spare> RandrOutputs::spares(const std::set<uint32_t>& taken) const {
    std::vector<Spare> found;
    if (!c_ || xcb_connection_has_error(c_)) return found;
    auto res = resourcesOf(c_, root_);
    if (!res) return found;
    const xcb_timestamp_t when = res->config_timestamp;
    std::set<uint32_t> used = taken;
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.get()); ++i) {
        auto crtc =
            xcbReply(xcb_randr_get_crtc_info_reply(c_, xcb_randr_get_crtc_info(c_, crtcs[i], when), nullptr));
        if (!crtc || crtc->mode != XCB_NONE || crtc->num_outputs > 0) used.insert(crtcs[i]);
    }
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(res.get()); ++i) {
        auto info = xcbReply(
            xcb_randr_get_output_info_reply(c_, xcb_randr_get_output_info(c_, outputs[i], when), nullptr));
        if (!info || info->crtc != XCB_NONE) continue;
        const std::string name = outputName(info.get());
        // A connected screen that was switched off is the person's; leave it off.
        if (info->connection == XCB_RANDR_CONNECTION_CONNECTED && !madeForThis(name)) continue;
        const auto* possible = xcb_randr_get_output_info_crtcs(info.get());
        for (int k = 0; k < xcb_randr_get_output_info_crtcs_length(info.get()); ++k) {
            if (used.count(possible[k])) continue;
            found.push_back({name, outputs[i], possible[k]});
            used.insert(possible[k]);
            break;
        }
    }
    return found;
}

uint32_t RandrOutputs::createMode(const std::string& name, const CvtTiming& t, std::string& failed) const {
    xcb_randr_mode_info_t info{};
    info.width = t.width;
    info.height = t.height;
    info.dot_clock = t.dotClock;
    info.hsync_start = t.hsyncStart;
    info.hsync_end = t.hsyncEnd;
    info.htotal = t.htotal;
    info.vsync_start = t.vsyncStart;
    info.vsync_end = t.vsyncEnd;
    info.vtotal = t.vtotal;
    info.name_len = uint16_t(name.size());
    info.mode_flags = XCB_RANDR_MODE_FLAG_HSYNC_POSITIVE | XCB_RANDR_MODE_FLAG_VSYNC_NEGATIVE;
    xcb_generic_error_t* error = nullptr;
    auto made = xcbReply(xcb_randr_create_mode_reply(
        c_, xcb_randr_create_mode(c_, root_, info, uint32_t(name.size()), name.c_str()), &error));
    failed = outputsError(error);
    if (!made && failed.empty()) failed = "no answer";
    return made ? made->mode : 0;
}

std::string RandrOutputs::addOutputMode(uint32_t output, uint32_t mode) const {
    return outputsError(xcb_request_check(c_, xcb_randr_add_output_mode_checked(c_, output, mode)));
}

std::string RandrOutputs::showOn(uint32_t crtc, uint32_t output, uint32_t mode, int x, int y) const {
    auto res = resourcesOf(c_, root_);
    if (!res) return "no screen resources";
    xcb_generic_error_t* error = nullptr;
    auto set = xcbReply(xcb_randr_set_crtc_config_reply(
        c_,
        xcb_randr_set_crtc_config(c_, crtc, XCB_CURRENT_TIME, res->config_timestamp, int16_t(x), int16_t(y),
                                  mode, XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
        &error));
    if (error) return outputsError(error);
    if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS)
        return "the CRTC was not set (status " + std::to_string(set ? set->status : -1) + ")";
    return {};
}

std::string RandrOutputs::turnOff(uint32_t crtc) const {
    auto res = resourcesOf(c_, root_);
    if (!res) return "no screen resources";
    // A CRTC turned off keeps the place it had: it goes back to the corner first, as it was.
    auto was = xcbReply(
        xcb_randr_get_crtc_info_reply(c_, xcb_randr_get_crtc_info(c_, crtc, res->config_timestamp), nullptr));
    if (was && was->mode != XCB_NONE && (was->x != 0 || was->y != 0) && was->num_outputs > 0) {
        const xcb_randr_output_t output = xcb_randr_get_crtc_info_outputs(was.get())[0];
        if (showOn(crtc, output, was->mode, 0, 0).empty()) res = resourcesOf(c_, root_);
        if (!res) return "no screen resources";
    }
    xcb_generic_error_t* error = nullptr;
    auto set = xcbReply(xcb_randr_set_crtc_config_reply(
        c_,
        xcb_randr_set_crtc_config(c_, crtc, XCB_CURRENT_TIME, res->config_timestamp, 0, 0, XCB_NONE,
                                  XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
        &error));
    if (error) return outputsError(error);
    if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) return "the CRTC was not turned off";
    return {};
}

std::string RandrOutputs::moveOutput(const std::string& outputName, int x, int y) const {
    const auto output = outputNamed(outputName);
    auto res = resourcesOf(c_, root_);
    if (!output || !res) return "no output " + outputName;
    auto info = xcbReply(xcb_randr_get_output_info_reply(
        c_, xcb_randr_get_output_info(c_, *output, res->config_timestamp), nullptr));
    if (!info || info->crtc == XCB_NONE) return "output " + outputName + " shows nothing";
    auto crtc = xcbReply(xcb_randr_get_crtc_info_reply(
        c_, xcb_randr_get_crtc_info(c_, info->crtc, res->config_timestamp), nullptr));
    if (!crtc || crtc->mode == XCB_NONE) return "output " + outputName + " shows nothing";
    xcb_generic_error_t* error = nullptr;
    auto set = xcbReply(xcb_randr_set_crtc_config_reply(
        c_,
        xcb_randr_set_crtc_config(c_, info->crtc, XCB_CURRENT_TIME, res->config_timestamp, int16_t(x),
                                  int16_t(y), crtc->mode, crtc->rotation, crtc->num_outputs,
                                  xcb_randr_get_crtc_info_outputs(crtc.get())),
        &error));
    if (error) return outputsError(error);
    if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) return "output " + outputName + " was not moved";
    return {};
}

std::string RandrOutputs::dropMode(uint32_t output, uint32_t mode) const {
    std::string failed =
        outputsError(xcb_request_check(c_, xcb_randr_delete_output_mode_checked(c_, output, mode)));
    const std::string destroyed =
        outputsError(xcb_request_check(c_, xcb_randr_destroy_mode_checked(c_, mode)));
    return failed.empty() ? destroyed : failed;
}

std::optional<uint32_t> RandrOutputs::outputNamed(const std::string& name) const {
    auto res = resourcesOf(c_, root_);
    if (!res) return std::nullopt;
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(res.get()); ++i) {
        auto info = xcbReply(xcb_randr_get_output_info_reply(
            c_, xcb_randr_get_output_info(c_, outputs[i], res->config_timestamp), nullptr));
        if (info && outputName(info.get()) == name) return outputs[i];
    }
    return std::nullopt;
}

std::vector<std::pair<uint32_t, std::string>> RandrOutputs::modes() const {
    std::vector<std::pair<uint32_t, std::string>> found;
    auto res = resourcesOf(c_, root_);
    if (!res) return found;
    const auto* modes = xcb_randr_get_screen_resources_current_modes(res.get());
    const char* names =
        reinterpret_cast<const char*>(xcb_randr_get_screen_resources_current_names(res.get()));
    const int nameBytes = xcb_randr_get_screen_resources_current_names_length(res.get());
    int offset = 0;
    for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(res.get()); ++i) {
        if (offset + modes[i].name_len > nameBytes) break;
        found.emplace_back(modes[i].id, std::string(names + offset, modes[i].name_len));
        offset += modes[i].name_len;
    }
    return found;
}

std::vector<std::string> RandrOutputs::modeNamesStarting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (auto& [id, name] : modes())
        if (name.rfind(prefix, 0) == 0) found.push_back(std::move(name));
    return found;
}

std::optional<uint32_t> RandrOutputs::modeNamed(const std::string& name) const {
    for (const auto& [id, modeName] : modes())
        if (modeName == name) return id;
    return std::nullopt;
}

std::optional<ScreenRect> RandrOutputs::shownArea(const std::string& outputName,
                                                  const std::string& modeName) const {
    const auto output = outputNamed(outputName);
    const auto mode = modeNamed(modeName);
    if (!output || !mode) return std::nullopt;
    auto res = resourcesOf(c_, root_);
    if (!res) return std::nullopt;
    auto info = xcbReply(xcb_randr_get_output_info_reply(
        c_, xcb_randr_get_output_info(c_, *output, res->config_timestamp), nullptr));
    if (!info || info->crtc == XCB_NONE) return std::nullopt;
    auto crtc = xcbReply(xcb_randr_get_crtc_info_reply(
        c_, xcb_randr_get_crtc_info(c_, info->crtc, res->config_timestamp), nullptr));
    if (!crtc || crtc->mode != *mode) return std::nullopt;
    return ScreenRect{crtc->x, crtc->y, crtc->width, crtc->height};
}

std::vector<std::string> RandrOutputs::release(const std::string& outputName,
                                               const std::string& modeName) const {
    std::vector<std::string> done;
    const auto output = outputNamed(outputName);
    const auto mode = modeNamed(modeName);
    if (!mode) return done;
    if (output) {
        auto res = resourcesOf(c_, root_);
        auto info = res ? xcbReply(xcb_randr_get_output_info_reply(
                              c_, xcb_randr_get_output_info(c_, *output, res->config_timestamp), nullptr))
                        : XcbReply<xcb_randr_get_output_info_reply_t>(nullptr);
        if (info && info->crtc != XCB_NONE) {
            auto crtc = xcbReply(xcb_randr_get_crtc_info_reply(
                c_, xcb_randr_get_crtc_info(c_, info->crtc, res->config_timestamp), nullptr));
            if (crtc && crtc->mode == *mode) {
                const std::string failed = turnOff(info->crtc);
                done.push_back("turned output " + outputName + " off" +
                               (failed.empty() ? std::string() : " (failed: " + failed + ")"));
            }
        }
        std::free(xcb_request_check(c_, xcb_randr_delete_output_mode_checked(c_, *output, *mode)));
    }
    const std::string failed = outputsError(xcb_request_check(c_, xcb_randr_destroy_mode_checked(c_, *mode)));
    done.push_back("removed mode " + modeName +
                   (failed.empty() ? std::string() : " (failed: " + failed + ")"));
    return done;
}

} // namespace lumivane
