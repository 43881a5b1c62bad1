#include "TestReceiverCommandLine.h"

#include "platform/Paths.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace lumivane::testreceiver {
namespace {

constexpr int64_t kMaxSide = 16384;

template <typename T> std::optional<T> number(const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::pair<int64_t, int64_t>> size(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = number<int64_t>(text.substr(0, x));
    auto h = number<int64_t>(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide) return std::nullopt;
    return std::make_pair(*w, *h);
}

std::optional<bool> onOff(const std::string& text) {
    if (text == "1" || text == "on" || text == "true") return true;
    if (text == "0" || text == "off" || text == "false") return false;
    return std::nullopt;
}

bool isSixDigits(const std::string& text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The keys of the receivers' advertisement; anything else would only confuse a sender.
bool isAdvertisedKey(const std::string& key) {
    static const char* const keys[] = {"name",    "receiverID", "ip",         "tbIP",
                                       "usbIP",   "netIP",      "ethernetIP", "wifiIP",
                                       "tbIP6",   "panel",      "panelWidth", "panelHeight",
                                       "version", "model",      "os",         "supportsHEVCDecode"};
    for (const char* known : keys)
        if (key == known) return true;
    return false;
}

} // namespace

std::filesystem::path TestReceiverCommandLine::defaultKeyDir() {
    return paths::appSupportDir() / "TestReceiver" / "keychain";
}

const char* TestReceiverCommandLine::usage() {
    return R"(usage: lumivane-test-receiver [options]
Listens for one sender at a time, pairs, answers with a display profile, decodes and counts
what arrives, and prints a JSON summary line on standard output when it exits.

  --bind ADDR              address to listen on (default 0.0.0.0)
  --port N                 port (default 54321; 0 picks a free one)
  --name NAME              receiver name in the profile and the pairing
  --key-dir DIR            the receiver's own key folder
  --no-pairing             refuse pairing requests
  --fixed-code DDDDDD      test only: offer this pairing code instead of a random one
profile:
  --panel WxH --mode WxH --capture WxH --refresh HZ
  --hidpi on|off --hevc on|off --raw-nv12 on|off --cursor-image on|off
  --night-shift on|off --true-tone on|off --input-monitoring on|off --accessibility on|off
advertising:
  --advertise              advertise over DNS-SD ("_kestrelgate._tcp") through the Avahi daemon
  --txt KEY=VALUE          add or replace an advertised TXT entry (ip, tbIP, usbIP, netIP,
                           ethernetIP, wifiIP, tbIP6, panel, model, os, version, ...; repeatable)
sinks:
  --no-decode              count video without decoding it
  --png-dir DIR            write the first decoded frame there as PNG
  --png-every N            ... and every N-th one after it
  --gap-ms N               pause between frames counted as a gap (default 250)
scripted behaviours:
  --legacy                 plain profile before any handshake, never encrypt
  --silent                 never answer the handshake
  --flip-key-exchange      flip one bit of the second key-exchange message
  --teardown REASON        send a teardown (e.g. receiver_imac_desktop)
  --send-clipboard TEXT    send clipboard text
  --send-tweaks NS,TT      send Night Shift and True Tone (on/off each)
  --send-input EVENT       send an input event: KIND[:a[,b]] (repeatable)
  --unsealed-packet        send a plain heartbeat even on an encrypted connection
  --corrupt-length         send a frame header with an impossible length
  --action-delay-ms N      wait this long after the profile before the actions above
  --close-after-frames N   drop the connection after N video frames
ending:
  --duration SECONDS       stop after this long
  --exit-after-connection  stop when the first connection has ended
)";
}

std::optional<KGMonitorInputEvent> parseInputEvent(const std::string& text, std::string& error) {
    KGMonitorInputEvent event;
    auto colon = text.find(':');
    event.kind = text.substr(0, colon);
    bool letters = !event.kind.empty() && event.kind.size() <= 64;
    for (char c : event.kind)
        letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (!letters) {
        error = "input event kind must be letters: " + text;
        return std::nullopt;
    }
    if (colon == std::string::npos) return event;
    std::string values = text.substr(colon + 1);
    auto comma = values.find(',');
    auto a = number<int64_t>(values.substr(0, comma));
    std::optional<int64_t> b;
    if (comma != std::string::npos) b = number<int64_t>(values.substr(comma + 1));
    if (!a || (comma != std::string::npos && !b)) {
        error = "input event values must be integers: " + text;
        return std::nullopt;
    }
    if (event.kind == "keyDown" || event.kind == "keyUp") {
        if (b || *a < 0 || *a > 65535) {
            error = "key events take one key code from 0 to 65535: " + text;
            return std::nullopt;
        }
        event.keyCode = uint16_t(*a);
    } else if (event.kind == "scroll") {
        event.scrollX = a;
        event.scrollY = b;
    } else {
        event.dx = a;
        event.dy = b;
    }
    return event;
}

std::optional<TestReceiverCommandLine> TestReceiverCommandLine::parse(const std::vector<std::string>& args,
                                                                      std::string& error) {
    TestReceiverCommandLine line;
    line.options.bindAddress = "0.0.0.0";
    line.options.port = kDefaultPort;
    line.keyDir = defaultKeyDir();
    auto& o = line.options;
    auto& profile = o.profile;
    auto& script = o.script;

    using Handler = std::function<bool(const std::string&)>;
    auto flag = [](bool& target, bool value) {
        return [&target, value](const std::string&) { return target = value, true; };
    };
    auto optionalFlag = [](std::optional<bool>& target) {
        return [&target](const std::string& v) {
            auto on = onOff(v);
            if (on) target = *on;
            return on.has_value();
        };
    };
    auto sizeInto = [](int64_t& w, int64_t& h) {
        return [&w, &h](const std::string& v) {
            auto s = size(v);
            if (s) std::tie(w, h) = *s;
            return s.has_value();
        };
    };
    auto count = [](auto&& store) {
        return [store](const std::string& v) {
            auto n = number<uint64_t>(v);
            if (n) store(*n);
            return n.has_value();
        };
    };

    // Options without a value.
    const std::map<std::string, Handler> switches = {
        {"--help", flag(line.help, true)},
        {"--no-pairing", flag(o.allowPairing, false)},
        {"--no-decode", flag(o.decodeVideo, false)},
        {"--legacy", flag(script.legacy, true)},
        {"--silent", flag(script.silent, true)},
        {"--flip-key-exchange", flag(script.flipKeyExchange, true)},
        {"--unsealed-packet", flag(script.unsealedPacket, true)},
        {"--corrupt-length", flag(script.corruptLength, true)},
        {"--exit-after-connection", flag(line.exitAfterConnection, true)},
        {"--advertise", flag(o.advertise, true)},
    };
    const std::map<std::string, Handler> valued = {
        {"--bind", [&](const std::string& v) { return o.bindAddress = v, !v.empty(); }},
        {"--port",
         [&](const std::string& v) {
             auto n = number<uint16_t>(v);
             if (n) o.port = *n;
             return n.has_value();
         }},
        {"--name",
         [&](const std::string& v) {
             o.deviceName = profile.receiverName = v;
             return !v.empty() && v.size() <= 64;
         }},
        {"--txt",
         [&](const std::string& v) {
             auto equals = v.find('=');
             if (equals == std::string::npos || !isAdvertisedKey(v.substr(0, equals)) || v.size() > 255)
                 return false;
             o.advertisedTXT.emplace_back(v.substr(0, equals), v.substr(equals + 1));
             return true;
         }},
        {"--key-dir", [&](const std::string& v) { return line.keyDir = v, !v.empty(); }},
        {"--fixed-code", [&](const std::string& v) { return o.fixedCode = v, isSixDigits(v); }},
        {"--panel", sizeInto(profile.panelWidth, profile.panelHeight)},
        {"--mode", sizeInto(profile.modeWidth, profile.modeHeight)},
        {"--capture", sizeInto(profile.captureWidth, profile.captureHeight)},
        {"--refresh",
         [&](const std::string& v) {
             auto hz = number<double>(v);
             if (!hz || !std::isfinite(*hz) || *hz <= 0 || *hz > 1000) return false;
             profile.refreshRate = *hz;
             return true;
         }},
        {"--hidpi",
         [&](const std::string& v) {
             auto on = onOff(v);
             if (on) profile.hiDPI = *on;
             return on.has_value();
         }},
        {"--hevc", optionalFlag(profile.supportsHEVCDecode)},
        {"--raw-nv12", optionalFlag(profile.supportsRawNV12)},
        {"--cursor-image", optionalFlag(profile.cursorImage)},
        {"--night-shift", optionalFlag(profile.supportsNightShift)},
        {"--true-tone", optionalFlag(profile.supportsTrueTone)},
        {"--input-monitoring", optionalFlag(profile.inputMonitoringTrusted)},
        {"--accessibility", optionalFlag(profile.accessibilityTrusted)},
        {"--png-dir", [&](const std::string& v) { return o.pngDir = v, !v.empty(); }},
        {"--png-every", count([&](uint64_t n) { o.pngEvery = n; })},
        {"--gap-ms", count([&](uint64_t n) { o.gapThreshold = std::chrono::milliseconds(n); })},
        {"--teardown",
         [&](const std::string& v) { return script.teardownReason = v, !v.empty() && v.size() <= 256; }},
        {"--send-clipboard", [&](const std::string& v) { return script.clipboardText = v, true; }},
        {"--send-tweaks",
         [&](const std::string& v) {
             auto comma = v.find(',');
             if (comma == std::string::npos) return false;
             auto ns = onOff(v.substr(0, comma));
             auto tt = onOff(v.substr(comma + 1));
             if (!ns || !tt) return false;
             script.displayTweaks = KGMonitorDisplayTweaks{*ns, *tt};
             return true;
         }},
        {"--send-input",
         [&](const std::string& v) {
             std::string ignored;
             auto event = parseInputEvent(v, ignored);
             if (event) script.inputEvents.push_back(*event);
             return event.has_value();
         }},
        {"--action-delay-ms", count([&](uint64_t n) { script.actionDelay = std::chrono::milliseconds(n); })},
        {"--close-after-frames", count([&](uint64_t n) { script.closeAfterFrames = n; })},
        {"--duration",
         [&](const std::string& v) {
             auto s = number<double>(v);
             if (!s || !std::isfinite(*s) || *s <= 0) return false;
             line.durationSeconds = *s;
             return true;
         }},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto it = switches.find(arg); it != switches.end()) {
            it->second(arg);
            continue;
        }
        auto it = valued.find(arg);
        if (it == valued.end()) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (!it->second(value)) {
            error = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    if (script.legacy && script.silent) {
        error = "--legacy and --silent exclude each other";
        return std::nullopt;
    }
    if (o.pngEvery > 0 && !o.pngDir) {
        error = "--png-every needs --png-dir";
        return std::nullopt;
    }
    return line;
}

} // namespace lumivane::testreceiver
