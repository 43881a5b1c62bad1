// Pictures of the console with one session and of the permission assistant with screen recording
// denied, in English and Chinese: drawn, with their key texts, nothing cut and no missing key.
#include "ConsoleTestKit.h"

#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "support/KGLocalizationStore.h"

#include <QPushButton>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

void expectWhole(QWidget& root, const QStringList& texts) {
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains("[[")) << text.toStdString();
    EXPECT_TRUE(cutTexts(root).isEmpty()) << cutTexts(root).join(" | ").toStdString();
}

} // namespace

TEST(ConsoleShots, OneSessionInBothLanguages) {
    ConsoleWorld w;
    w.f.neighbours->interfaces = {{"bridge0", "169.254.3.4", KGTransportKind::thunderboltBridge}};
    KGDisplaySenderContentView view(w.model(), [] {});
    for (const bool zh : {false, true}) {
        w.service().setLanguage(zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
        for (const int width : {540, 860}) {
            const QImage image = renderConsole(view, width);
            const QStringList texts = visibleTexts(view);
            EXPECT_TRUE(texts.contains(zh ? "会话 1" : "Session 1")) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.contains(QString(zh ? "版本" : "Version") + " 1.0.1 (20261106121145)"));
            expectWhole(view, texts);
            saveShot(image,
                     QString("console/%1-console-one-session-%2.png").arg(zh ? "zh" : "en").arg(width));
        }
    }
}

TEST(ConsoleShots, ASessionTheDesktopDidNotShareTheScreenFor) {
    ConsoleWorld w;
    KGDisplaySenderContentView view(w.model(), [] {});
    for (const bool zh : {false, true}) {
        const auto language = zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english;
        w.service().setLanguage(language);
        const auto reason =
            KGLocalizationStore::shared().string("sender.error.screen_share_not_allowed", language);
        w.service().sessions().front()->setStatus(KGDisplaySenderStatusState::captureDesktopError(reason));
        const QImage image = renderConsole(view, 540);
        const QStringList texts = visibleTexts(view);
        EXPECT_TRUE(texts.join(" | ").contains(QString::fromStdString(reason)))
            << texts.join(" | ").toStdString();
        expectWhole(view, texts);
        saveShot(image, QString("console/%1-console-screen-share-refused.png").arg(zh ? "zh" : "en"));
    }
}

// The longest address the session sheet takes: the card keeps its width and its type, the address
// elided where it does not fit.
TEST(ConsoleShots, TheLongestAddressKeepsTheCardAsItIs) {
    ConsoleWorld w;
    KGDisplaySenderContentView view(w.model(), [] {});
    const QImage plain = renderConsole(view, 540);
    const std::string address(kConsoleMaxAddressLength, 'a');
    w.service().sessions().front()->setReceiverIP(address);
    w.service().sessions().front()->setStatus(KGDisplaySenderStatusState::connecting(address));
    for (const bool zh : {false, true}) {
        w.service().setLanguage(zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
        const QImage image = renderConsole(view, 540);
        saveShot(image, QString("console/%1-console-long-address.png").arg(zh ? "zh" : "en"));
        EXPECT_EQ(image.width(), plain.width());
        QWidget* card = view.findChild<QWidget*>("sessionCard");
        ASSERT_NE(card, nullptr);
        EXPECT_LE(card->width(), 540);
        auto* value = view.findChild<QLabel*>("receiverTileValue");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->font(), view.findChild<QLabel*>("transportTileValue")->font());
        EXPECT_TRUE(value->text().endsWith(QChar(0x2026))) << value->text().toStdString();
        EXPECT_EQ(value->toolTip().toStdString(), address);
    }
}

TEST(ConsoleShots, PermissionAssistantWithEveryCause) {
    using R = DesktopAccessReport;
    ConsoleWorld w;
    const struct {
        const char* name;
        R report;
        // A session streams with sound on, and none is recorded.
        bool soundNotRecorded = false;
        // The program goes on once GNOME's compositor answers.
        bool goesOn = false;
    } cases[] = {
        {"refused", {R::Display::refused, R::Input::needsDisplay, R::Sound::unreachable, ":0"}},
        {"wayland", {R::Display::waylandWithoutX, R::Input::needsDisplay, R::Sound::reachable, ""}},
        {"xtest", {R::Display::readable, R::Input::xtestMissing, R::Sound::reachable, ":0"}},
        {"allowed", {R::Display::readable, R::Input::accepted, R::Sound::reachable, ":0"}},
        {"pipewire-without-pulse",
         {R::Display::readable, R::Input::accepted, R::Sound::pipeWireWithoutPulse, ":0"}},
        {"gnome-wayland",
         {R::Display::screenCast, R::Input::remoteDesktop, R::Sound::reachable, "wayland-0"}},
        {"gnome-wayland-missing",
         {R::Display::noScreenCast, R::Input::noRemoteDesktop, R::Sound::pipeWireWithoutPulse, "wayland-0"}},
        {"gnome-wayland-silent",
         {R::Display::screenCastSilent, R::Input::remoteDesktopSilent, R::Sound::reachable, "wayland-0"},
         false,
         true},
        {"gnome-wayland-silent-nothing-waits",
         {R::Display::screenCastSilent, R::Input::remoteDesktopSilent, R::Sound::reachable, "wayland-0"}},
        {"gnome-wayland-asked",
         {R::Display::screenCastAsked, R::Input::remoteDesktopAsked, R::Sound::reachable, "wayland-0"}},
        {"sound-not-recorded", {R::Display::readable, R::Input::accepted, R::Sound::reachable, ":0"}, true},
    };
    for (const auto& c : cases) {
        w.access->report = c.report;
        w.service().setGoesOnOnceReadable(c.goesOn);
        if (c.soundNotRecorded) {
            if (w.service().sessions().empty()) w.service().addSession();
            auto& session = *w.service().sessions().front();
            session.setAudioEnabled(true);
            session.setAudioAddonAvailable(true);
            session.setStreaming(true);
        }
        for (const bool zh : {false, true}) {
            // A model of its own: the checks of each cause are read afresh.
            KGConsoleModel model(w.service());
            KGDisplaySenderPermissionAssistant sheet(model);
            w.service().setLanguage(zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
            turn();
            const QImage image = render(sheet, 2.0);
            EXPECT_EQ(sheet.width(), KGDisplaySenderPermissionAssistant::kWidth);
            const QStringList texts = visibleTexts(sheet);
            EXPECT_FALSE(texts.join(" ").contains("[[")) << texts.join(" | ").toStdString();
            expectWhole(sheet, texts);
            saveShot(image,
                     QString("console/%1-permission-assistant-%2.png").arg(zh ? "zh" : "en").arg(c.name));
        }
    }
}
