#include "model/QELPhaseRules.h"
#include "model/QELPictureRules.h"
#include "model/QELStateText.h"
#include "platform/CaptureRefusal.h"
#include "platform/ServiceBrowser.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using S = KGDisplaySenderStatusState;
using SC = S::Case;
using Sec = QELSecurityState;

KGDiscoveredReceiver discovered(const std::string& service, const std::string& id, const std::string& name,
                                const std::string& panel = "5120 × 2880", KGPanelSize size = {5120, 2880}) {
    KGDiscoveredReceiver r;
    r.serviceName = service;
    r.receiverID = id;
    r.receiverName = name;
    r.preferredIP = "169.254.10.2";
    r.panelSummary = panel;
    r.panelSize = size;
    r.supportsHEVCDecode = true;
    return r;
}

const QELReceiver kOffice{"receiver:AAAA", "Office", "5120 × 2880", true, 5120, true};
const QELReceiver kDen{"service:Den", "Den", "4480 × 2520", true, 4480, false};

QELEngineState engine(std::optional<S> status = std::nullopt) {
    QELEngineState e;
    e.status = std::move(status);
    e.receivers = {kOffice};
    e.target = kOffice;
    return e;
}

TEST(QELPhaseRules, ReceiversAndTarget) {
    const std::vector<KGDiscoveredReceiver> list{
        discovered("Lumivane Office", "AAAA", "Lumivane Receiver Office"),
        discovered("Den", "", "Den", "iMac (4480 × 2520)", {4480, 2520}),
    };
    const auto receivers = QELPhaseRules::receivers(list);
    ASSERT_EQ(receivers.size(), 2u);
    EXPECT_EQ(receivers[0], kOffice);
    EXPECT_EQ(receivers[1], kDen);

    // The selection in each form a session may have stored it.
    for (const std::string selected :
         {"service:Den", "Den", "den", " service:den ", "Den|169.254.10.2", "Den|x"})
        EXPECT_EQ(QELPhaseRules::target(list, selected), kDen) << selected;
    EXPECT_EQ(QELPhaseRules::target(list, std::string("receiver:AAAA")), kOffice);
    EXPECT_EQ(QELPhaseRules::target(list, std::string("AAAA")), kOffice);
    // No selection, or one that names nobody listed: only a single receiver is a target.
    EXPECT_EQ(QELPhaseRules::target(list, std::string()), std::nullopt);
    EXPECT_EQ(QELPhaseRules::target(list, std::string("receiver:BBBB")), std::nullopt);
    EXPECT_EQ(QELPhaseRules::target(list, std::nullopt), std::nullopt);
    EXPECT_EQ(QELPhaseRules::target({list[1]}, std::string("receiver:BBBB")), kDen);
    EXPECT_EQ(QELPhaseRules::target({}, std::nullopt), std::nullopt);
}

TEST(QELPhaseRules, TheAdvertisedPanelNumbersChooseThePicture) {
    auto listed = [](std::vector<std::pair<std::string, std::string>> txt) {
        txt.emplace_back("ip", "10.0.0.2");
        txt.emplace_back("supportsHEVCDecode", "1");
        KGReceiverAdvertisement ad{
            "Studio", std::nullopt, TXTRecord::dictionary(TXTRecord::data(txt)), {}, {}};
        auto record = KGReceiverRecords::make(ad, {});
        EXPECT_TRUE(record);
        return QELPhaseRules::receivers({record.value_or(KGDiscoveredReceiver{})}).front();
    };
    const auto p = KGDisplayCapturePreset::standard1080p;

    const QELReceiver studio =
        listed({{"panel", "iMac 24"}, {"panelWidth", "4480"}, {"panelHeight", "2520"}});
    EXPECT_EQ(studio.panelWidth, 4480);
    EXPECT_EQ(studio.detail, "4480 × 2520");
    EXPECT_EQ(QELPictureRules::defaultPicture(studio.supportsHEVC, studio.panelWidth, p),
              KGDisplayCapturePreset::native45k60);

    // A size only at the end of the panel's text chooses the pictures as the numbers do.
    const QELReceiver textOnly = listed({{"panel", "4480 x 2520"}});
    EXPECT_EQ(textOnly.panelWidth, 4480);
    EXPECT_EQ(textOnly.detail, "4480 × 2520");
    EXPECT_EQ(QELPictureRules::defaultPicture(textOnly.supportsHEVC, textOnly.panelWidth, p),
              KGDisplayCapturePreset::native45k60);

    // A panel text without a size at its end is shown as it stands and chooses nothing.
    const QELReceiver noSize = listed({{"panel", "iMac 24-inch"}});
    EXPECT_EQ(noSize.panelWidth, std::nullopt);
    EXPECT_EQ(noSize.detail, "iMac 24-inch");
    EXPECT_EQ(QELPictureRules::defaultPicture(noSize.supportsHEVC, noSize.panelWidth, p), p);
}

TEST(QELPhaseRules, IdlePhases) {
    using P = QELPhase;
    QELEngineState e;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::searching());
    e.receivers = {kOffice};
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::searching()); // listed but no target
    e.target = kOffice;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::ready(kOffice));
    e.receivers = {kOffice, kDen};
    e.target.reset();
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::choose({kOffice, kDen}));
    e.target = kDen; // the selection names the second one
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::ready(kDen));

    e.retrying = true;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connecting(kDen, QELStage::reaching));
    EXPECT_EQ(QELPhaseRules::phase(e, QELReason::receiverQuit),
              P::interrupted(kDen, QELReason::receiverQuit, true));
    e.receivers.clear();
    e.target.reset();
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt),
              P::interrupted(std::nullopt, QELReason::cableOrReceiverGone, true));
}

TEST(QELPhaseRules, RulesBeforeTheStatusTable) {
    using P = QELPhase;
    auto e = engine(S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop));
    e.isStreaming = e.hasFirstFrame = e.isConnected = true;
    e.security = Sec::needsCode(30, false);
    e.receiverUsesOwnDesktop = true;
    e.notThunderboltCable = true;
    e.hasPermission = false;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::needsPermission());
    e.hasPermission = true;
    // A code is wanted even while streaming.
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::security(kOffice, Sec::needsCode(30, false)));
    for (const auto& quiet :
         {Sec::encrypted("Office"), Sec::unencrypted(), Sec::none(), Sec::negotiating()}) {
        e.security = quiet;
        EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::receiverUsesOwnDesktop(kOffice))
            << textualForm(quiet);
    }
    e.receiverUsesOwnDesktop = false;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connected(kOffice)); // connected beats the cable
    e.isConnected = e.isStreaming = false;
    e.retrying = true;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt),
              P::interrupted(kOffice, QELReason::notThunderboltCable, true));
}

TEST(QELPhaseRules, CodeNoteWhileRedialling) {
    using P = QELPhase;
    auto e = engine(S::connecting("169.254.10.2"));
    e.security = Sec::negotiating();
    e.codeNote = QELCodeNote::wrong;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::security(kOffice, Sec::wrongCode()));
    e.codeNote = QELCodeNote::expired;
    e.status = S(SC::waitingDisplayProfile);
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::security(kOffice, Sec::codeExpired()));
    e.status = S(SC::creatingVirtualDisplay); // past the handshake: the note no longer shows
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connecting(kOffice, QELStage::preparing));
    e.status = S::connecting("");
    e.codeNote.reset();
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connecting(kOffice, QELStage::reaching));
}

TEST(QELPhaseRules, StatusTable) {
    using P = QELPhase;
    const auto t = kOffice;
    struct Row {
        S status;
        P streaming;
        P notYet;
    };
    const auto failed = [&](QELReason r) { return P::interrupted(t, r, false); };
    const auto src = KGDisplayCaptureSource::desktopMirror;
    const Row rows[] = {
        {S::connecting("x"), P::connected(t), P::connecting(t, QELStage::reaching)},
        {S(SC::testingCable), P::connected(t), P::connecting(t, QELStage::reaching)},
        {S::connectionFailed("x"), failed(QELReason::couldNotConnect), failed(QELReason::couldNotConnect)},
        {S::connectionClosed("x"), failed(QELReason::cableOrReceiverGone),
         failed(QELReason::cableOrReceiverGone)},
        {S::startingCapture("x", src), P::connected(t), P::connecting(t, QELStage::preparing)},
        {S(SC::waitingDisplayProfile), P::connected(t), P::connecting(t, QELStage::preparing)},
        {S(SC::creatingVirtualDisplay), P::connected(t), P::connecting(t, QELStage::preparing)},
        {S::captureActive("x", "y", src), P::connected(t), P::connected(t)},
        {S::captureError("x"), failed(QELReason::captureFailed), failed(QELReason::captureFailed)},
        {S::captureDesktopError("x"), failed(QELReason::captureFailed), failed(QELReason::captureFailed)},
        {S::noShareableDisplay("x"), failed(QELReason::captureFailed), failed(QELReason::captureFailed)},
        {S(SC::virtualDisplayCreationFailed), failed(QELReason::captureFailed),
         failed(QELReason::captureFailed)},
        {S(SC::hevcNoFrames), failed(QELReason::captureFailed), failed(QELReason::captureFailed)},
        {S(SC::noFirstFrame), failed(QELReason::captureFailed), failed(QELReason::captureFailed)},
        {S(SC::receiverClosedDuringCapture), failed(QELReason::receiverQuit),
         failed(QELReason::receiverQuit)},
        {S(SC::receiverClosedConnection), failed(QELReason::receiverQuit), failed(QELReason::receiverQuit)},
        {S(SC::receiverTerminatedSession), failed(QELReason::receiverQuit), failed(QELReason::receiverQuit)},
        {S(SC::ready), P::connected(t), P::ready(t)},
        {S(SC::stopped), P::connected(t), P::ready(t)},
        {S(SC::receiverUsesOwnDesktop), P::connected(t), P::ready(t)},
        {S(SC::captureStartedWaitingFirstFrame), P::connected(t),
         P::connecting(t, QELStage::waitingForPicture)},
    };
    static_assert(std::size(rows) == S::kCaseCount);
    for (const auto& row : rows) {
        auto e = engine(row.status);
        e.isConnected = e.isStreaming = e.hasFirstFrame = true;
        EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), row.streaming) << textualForm(row.status);
        e.isConnected = e.isStreaming = e.hasFirstFrame = false;
        EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), row.notYet) << textualForm(row.status);
    }

    // Streaming without the first frame, and connected without streaming.
    auto e = engine(S(SC::stopped));
    e.isStreaming = true;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connected(t));
    e.isStreaming = false;
    e.isConnected = true;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connecting(t, QELStage::preparing));
    e = engine(S::startingCapture("x", src));
    e.isStreaming = true; // no first frame yet
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), P::connecting(t, QELStage::preparing));
}

TEST(QELPhaseRules, HeldFailureAcrossRetries) {
    using R = QELReason;
    auto e = engine(S::connectionFailed("refused"));
    e.retrying = true;
    auto held = QELPhaseRules::heldFailure(std::nullopt, e);
    EXPECT_EQ(held, R::couldNotConnect);
    // The next attempt dials: the reason stays, so the phase does not flicker back to connecting.
    e.status = S::connecting("169.254.10.2");
    held = QELPhaseRules::heldFailure(held, e);
    EXPECT_EQ(held, R::couldNotConnect);
    EXPECT_EQ(QELPhaseRules::phase(e, held), QELPhase::interrupted(kOffice, R::couldNotConnect, true));

    struct Row {
        std::optional<S> status;
        std::optional<R> expected;
    };
    const Row rows[] = {
        {std::nullopt, R::receiverQuit}, // previous kept
        {S::connectionClosed(""), R::cableOrReceiverGone},
        {S(SC::hevcNoFrames), R::captureFailed},
        {S(SC::receiverTerminatedSession), R::receiverQuit},
        {S::captureActive("", "", KGDisplayCaptureSource::desktopMirror), std::nullopt},
        {S(SC::waitingDisplayProfile), R::receiverQuit},
        {S(SC::testingCable), R::receiverQuit},
    };
    for (const auto& row : rows) {
        auto state = engine(row.status);
        state.retrying = true;
        EXPECT_EQ(QELPhaseRules::heldFailure(R::receiverQuit, state), row.expected)
            << (row.status ? textualForm(*row.status) : "none");
    }

    // Nothing is held when not retrying, while streaming, or while the person is asked.
    auto state = engine(S::connectionFailed(""));
    EXPECT_EQ(QELPhaseRules::heldFailure(R::receiverQuit, state), std::nullopt);
    state.retrying = true;
    state.isStreaming = true;
    EXPECT_EQ(QELPhaseRules::heldFailure(R::receiverQuit, state), std::nullopt);
    state.isStreaming = false;
    for (const auto& asking :
         {Sec::needsCode(1, true), Sec::locked(3), Sec::refused(QELSecurityRefusal::version),
          Sec::legacyReceiver(false), Sec::checkingCode(), Sec::wrongCode(), Sec::codeExpired()}) {
        state.security = asking;
        EXPECT_EQ(QELPhaseRules::heldFailure(R::receiverQuit, state), std::nullopt) << textualForm(asking);
    }
    for (const auto& quiet : {Sec::none(), Sec::negotiating(), Sec::encrypted("x"), Sec::unencrypted()}) {
        state.security = quiet;
        EXPECT_EQ(QELPhaseRules::heldFailure(R::receiverQuit, state), R::couldNotConnect)
            << textualForm(quiet);
    }
}

TEST(QELPhaseRules, TheCaptureErrorsAPersonCanActOnAreNamed) {
    using C = QELFailureCause;
    const std::string notAllowed(kCaptureNotAllowed);
    const std::pair<std::string, C> cases[] = {
        {std::string(kCaptureCancelled), C::shareCancelled},
        {notAllowed + ": its request got no answer", C::shareNotAllowed},
        {std::string(kCaptureStoppedByDesktop), C::shareStopped},
        {std::string(kCaptureCastClosed), C::shareStopped},
        {std::string(kCaptureStreamGone), C::shareStopped},
        {std::string(kCapturePipeWireFailed) + ": connection error", C::pipeWireGone},
        {std::string(kCapturePipeWireUnanswered), C::pipeWireGone},
        {std::string(kCaptureCompositorSilent) + " CreateSession: Did not receive a reply",
         C::compositorSilent},
        {"the screen cast's stream failed: no reason given", C::none},
        {"the compositor left the session bus", C::none},
        {"no virtual SCDisplay available", C::none},
        {"", C::none},
        // Only at the start: a sentence quoted inside another error is not its cause.
        {"capture failed: " + notAllowed, C::none},
    };
    for (const auto& [error, cause] : cases)
        EXPECT_EQ(QELPhaseRules::captureCause(error), cause) << error;
}

TEST(QELPhaseRules, TheCauseGoesWithTheCaptureFailureAndIsHeldThroughRetries) {
    using C = QELFailureCause;
    using R = QELReason;
    auto e = engine(S::captureError("x"));
    e.captureCause = C::pipeWireGone;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt),
              QELPhase::interrupted(kOffice, R::captureFailed, false, C::pipeWireGone));
    // The automation dials again: the reason and its cause stay until the picture shows.
    e.retrying = true;
    auto held = QELPhaseRules::heldFailure(std::nullopt, e);
    auto cause = QELPhaseRules::heldCause(C::none, held, e);
    EXPECT_EQ(cause, C::pipeWireGone);
    e.status = S::connecting("127.0.0.1");
    e.captureCause = C::none;
    held = QELPhaseRules::heldFailure(held, e);
    cause = QELPhaseRules::heldCause(cause, held, e);
    EXPECT_EQ(QELPhaseRules::phase(e, held, cause),
              QELPhase::interrupted(kOffice, R::captureFailed, true, C::pipeWireGone));
    // Another capture failure brings its own cause, or none.
    e.status = S(SC::noFirstFrame);
    held = QELPhaseRules::heldFailure(held, e);
    EXPECT_EQ(QELPhaseRules::heldCause(cause, held, e), C::none);
    // A failure of another kind holds no cause, and a phase of another reason carries none.
    e.status = S::connectionFailed("refused");
    held = QELPhaseRules::heldFailure(held, e);
    EXPECT_EQ(QELPhaseRules::heldCause(C::shareStopped, held, e), C::none);
    EXPECT_EQ(QELPhase::interrupted(kOffice, R::couldNotConnect, true, C::shareStopped).cause(), C::none);
}

TEST(QELPhaseRules, AConnectionThisComputerHasNoInterfaceForSaysSo) {
    using C = QELFailureCause;
    using R = QELReason;
    auto e = engine(S::connectionFailed("no local interface for the Thunderbolt cable on this computer"));
    e.noLocalInterface = true;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt),
              QELPhase::interrupted(kOffice, R::couldNotConnect, false, C::noLocalInterface));
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt).logName(),
              "interrupted(couldNotConnect, noLocalInterface)");
    // Any other connection failure, or the interface there: the plain one.
    e.noLocalInterface = false;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt).cause(), C::none);
    // Only a connection that could not be made carries that cause.
    EXPECT_EQ(QELPhase::interrupted(kOffice, R::captureFailed, false, C::noLocalInterface).cause(), C::none);
    e = engine(S::captureError("x"));
    e.noLocalInterface = true;
    e.captureCause = C::shareStopped;
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt).cause(), C::shareStopped);
}

TEST(QELPhaseRules, StaleFailureReadsAsConnecting) {
    const auto failure = S::connectionFailed("timed out");
    const std::string stale = textualForm(failure);
    auto same = QELPhaseRules::substituteStaleFailure(stale, failure);
    EXPECT_EQ(same.status, S::connecting(""));
    EXPECT_TRUE(same.keepStale);
    auto other = QELPhaseRules::substituteStaleFailure(stale, S::connectionFailed("refused"));
    EXPECT_EQ(other.status, S::connectionFailed("refused"));
    EXPECT_FALSE(other.keepStale);
    EXPECT_FALSE(QELPhaseRules::substituteStaleFailure(stale, std::nullopt).keepStale);
    EXPECT_EQ(QELPhaseRules::substituteStaleFailure(std::nullopt, failure).status, failure);

    auto e = engine(same.status);
    EXPECT_EQ(QELPhaseRules::phase(e, std::nullopt), QELPhase::connecting(kOffice, QELStage::reaching));
}

TEST(QELPhaseRules, LogNames) {
    using P = QELPhase;
    const std::pair<P, const char*> cases[] = {
        {P::choose({kOffice, kDen}), "choose(2)"},
        {P::ready(kOffice), "ready"},
        {P::connecting(std::nullopt, QELStage::waitingForPicture), "connecting(waitingForPicture)"},
        {P::connected(kOffice), "connected"},
        {P::interrupted(kOffice, QELReason::captureFailed, false), "interrupted(captureFailed)"},
        {P::interrupted(kOffice, QELReason::captureFailed, true), "interrupted(captureFailed, retrying)"},
        {P::interrupted(kOffice, QELReason::captureFailed, false, QELFailureCause::shareNotAllowed),
         "interrupted(captureFailed, shareNotAllowed)"},
        {P::receiverUsesOwnDesktop(std::nullopt), "receiverUsesOwnDesktop"},
        {P::security(kOffice, Sec::needsCode(42, false)),
         "security(needsCode(secondsLeft: 42, identityChanged: false))"},
        {P::security(kOffice, Sec::encrypted("Office")), "security(encrypted(receiverName: \"Office\"))"},
        {P::security(kOffice, Sec::refused(QELSecurityRefusal::notOnCable)), "security(refused(notOnCable))"},
        {P::needsPermission(), "needsPermission"},
        {P::searching(), "searching"},
    };
    for (const auto& [phase, name] : cases)
        EXPECT_EQ(phase.logName(), name);
    EXPECT_EQ(textualForm(S::startingCapture("2560 × 1440", KGDisplayCaptureSource::extendedDesktop)),
              "startingCapture(\"2560 × 1440\", extendedDesktop)");
    EXPECT_EQ(textualForm(S(SC::noFirstFrame)), "noFirstFrame");
}

TEST(QELPhase, EqualityByCaseAndValues) {
    EXPECT_EQ(QELPhase::connecting(kOffice, QELStage::reaching),
              QELPhase::connecting(kOffice, QELStage::reaching));
    EXPECT_NE(QELPhase::connecting(kOffice, QELStage::reaching),
              QELPhase::connecting(kOffice, QELStage::preparing));
    EXPECT_NE(QELPhase::connected(kOffice), QELPhase::connected(kDen));
    EXPECT_NE(QELPhase::connected(kOffice), QELPhase::connected(std::nullopt));
    EXPECT_NE(QELPhase::security(kOffice, Sec::locked(3)), QELPhase::security(kOffice, Sec::locked(4)));
    EXPECT_NE(QELPhase::searching(), QELPhase::needsPermission());
    EXPECT_EQ(QELPhase(), QELPhase::searching());
}

TEST(QELPhaseRules, CableThatIsNotThunderbolt) {
    KGDiscoveredReceiver r;
    r.usbIP = "169.254.7.7";
    r.preferredIP = "169.254.7.7";
    QELPhaseRules::CableFacts facts;
    facts.ipv4Interfaces = {{"enx001", "169.254.7.1"}, {"wlan0", "192.168.1.5"}};
    int bridgeQueries = 0;
    std::vector<std::string> bridges;
    facts.cableBridgeIPv6Interfaces = [&] {
        ++bridgeQueries;
        return bridges;
    };
    EXPECT_TRUE(QELPhaseRules::looksUSBOnly(r, facts));

    auto with = [&](auto change) {
        auto receiver = r;
        auto f = facts;
        change(receiver, f);
        return QELPhaseRules::looksUSBOnly(receiver, f);
    };
    using F = QELPhaseRules::CableFacts;
    EXPECT_FALSE(with([](KGDiscoveredReceiver& x, F&) { x.thunderboltIP = "169.254.9.9"; }));
    EXPECT_FALSE(with([](KGDiscoveredReceiver& x, F&) { x.preferredIP = "169.254.9.9"; }));
    EXPECT_FALSE(with([](KGDiscoveredReceiver& x, F&) { x.thunderboltIPv6 = "fe80::1%bridge0"; }));
    EXPECT_FALSE(with([](KGDiscoveredReceiver& x, F&) { x.usbIP.clear(); }));
    EXPECT_FALSE(with([](KGDiscoveredReceiver&, F& f) { f.ipv4Interfaces = {{"wlan0", "192.168.1.5"}}; }));
    EXPECT_FALSE(with([](KGDiscoveredReceiver&, F& f) { f.sessionOnThunderboltBridge = false; }));
    EXPECT_FALSE(with([](KGDiscoveredReceiver&, F& f) {
        f.ipv4Interfaces.push_back({"bridge0", "169.254.3.3"});
    }));
    bridges = {"bridge0"};
    EXPECT_FALSE(QELPhaseRules::looksUSBOnly(r, facts));
    // With a link-local bridge address the IPv6 bridges are not asked for.
    bridgeQueries = 0;
    with([](KGDiscoveredReceiver&, F& f) { f.ipv4Interfaces.push_back({"bridge0", "169.254.3.3"}); });
    EXPECT_EQ(bridgeQueries, 0);
}

} // namespace
} // namespace lumivane
