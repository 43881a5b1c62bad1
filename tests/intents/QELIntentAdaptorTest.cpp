// The intents for real: the adaptor on a private session bus, called through the bus daemon from
// a second connection (and from gdbus), over a model with fake neighbours on the fake clock.
#include "intents/QELIntentAdaptor.h"
#include "intents/QELIntentBridge.h"
#include "model/ModelReceivers.h"
#include "model/ModelTestKit.h"

#include "SessionBus.h"
#include "platform/UserDefaultsStores.h"
#include "testing/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::listedReceiver;
using testkit::ModelFixture;
using testkit::spinUntil;
using S = KGDisplaySenderStatusState;
using P = KGDisplayCapturePreset;

struct Answer {
    bool ok = false;
    QString errorName;
    QString errorText;
    QList<QVariant> values;
};

class IntentsOnTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(bus.start(reason)) << reason;
        UserDefaults::setStandard(standard);
        ASSERT_TRUE(QELIntentAdaptor::registerOnSessionBus(&owner, reason)) << reason;
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("intents-test-client")));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override {
        QELIntentBridge::model = nullptr;
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("intents-test-client"));
        UserDefaults::setStandard(nullptr);
    }

    QELSenderModel& startModel(std::vector<KGDiscoveredReceiver> listed, bool chinese = false) {
        m.f.neighbours->receivers = std::move(listed);
        m.f.service().setLanguage(chinese ? KGDisplaySenderLanguage::chinese
                                          : KGDisplaySenderLanguage::english);
        auto& model = m.start();
        m.f.clock.advance(7s); // past the launch grace: nothing waits for discovery
        QELIntentBridge::model = &model;
        return model;
    }

    QDBusPendingCall send(const QString& method, const QList<QVariant>& arguments = {}) {
        auto call = QDBusMessage::createMethodCall(QELIntentAdaptor::kService, QELIntentAdaptor::kPath,
                                                   QELIntentAdaptor::kInterface, method);
        call.setArguments(arguments);
        return client->asyncCall(call, 60000);
    }
    // Waits for the answer while the main loop runs (the adaptor lives on this thread too).
    static Answer await(QDBusPendingCall pending) {
        EXPECT_TRUE(spinUntil([&] { return pending.isFinished(); }));
        const QDBusMessage reply = pending.reply();
        Answer answer;
        answer.ok = reply.type() == QDBusMessage::ReplyMessage;
        answer.errorName = reply.errorName();
        answer.errorText = reply.errorMessage();
        answer.values = reply.arguments();
        return answer;
    }
    Answer call(const QString& method, const QList<QVariant>& arguments = {}) {
        return await(send(method, arguments));
    }
    // Lets the bus carry what is under way, without moving the fake clock.
    static void settle() { testkit::spinFor(50ms); }

    intentstest::SessionBus bus;
    std::shared_ptr<MemoryUserDefaults> standard = std::make_shared<MemoryUserDefaults>();
    QObject owner;
    std::unique_ptr<QDBusConnection> client;
    ModelFixture m;
};

QString still(bool zh) {
    return QString::fromStdString(QELStrings(zh).shortcutStillStarting());
}

TEST_F(IntentsOnTheBus, BeforeTheModelExistsEveryIntentIsStillStarting) {
    struct Language {
        const char* stored;
        bool zh;
    };
    for (const auto& language :
         {Language{"english", false}, Language{"german", true}, Language{nullptr, true}}) {
        SCOPED_TRACE(language.stored ? language.stored : "none");
        standard->remove("qv.kgdisplaysender.language");
        if (language.stored) standard->setString("qv.kgdisplaysender.language", language.stored);
        const std::pair<const char*, QList<QVariant>> calls[] = {
            {"UseAsDisplay", {QString()}},
            {"Disconnect", {}},
            {"SetPicture", {QStringLiteral("no such picture")}}, // the argument is not read yet
            {"SetSound", {QStringLiteral("both")}},
            {"SetDisplayMode", {QStringLiteral("mirror")}},
            {"SetInput", {QStringLiteral("off")}},
            {"ReadStatus", {}},
        };
        for (const auto& [method, arguments] : calls) {
            SCOPED_TRACE(method);
            const auto answer = call(method, arguments);
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.errorName, QELIntentAdaptor::kFailed);
            EXPECT_EQ(answer.errorText, still(language.zh));
        }
    }
    // The queries answer empty lists.
    for (const auto& [method, arguments] :
         {std::pair<const char*, QList<QVariant>>{"Entities", {QStringList{"receiver:A"}}},
          {"SuggestedEntities", {}}}) {
        QDBusPendingReply<QELIntentEntityList> reply = send(method, arguments);
        ASSERT_TRUE(spinUntil([&] { return reply.isFinished(); }));
        ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        EXPECT_TRUE(reply.value().isEmpty());
    }
}

TEST_F(IntentsOnTheBus, ChoicesByCaseNameReachTheModel) {
    auto& model = startModel({listedReceiver("A", 5120)});
    m.session().setSelectedReceiverID("receiver:A");
    model.refresh();

    EXPECT_TRUE(call("SetDisplayMode", {QStringLiteral("mirror")}).ok);
    EXPECT_EQ(model.displayMode(), QELDisplayMode::mirror);

    EXPECT_TRUE(call("SetSound", {QStringLiteral("onlyThisMac")}).ok);
    EXPECT_EQ(model.sound(), QELSound::onlyThisMac);

    // The default picture is the smooth 4K one; "standard1440p" asks for the 60-frames 1440p.
    EXPECT_TRUE(call("SetPicture", {QString()}).ok);
    EXPECT_EQ(model.picture(), P::crisp2160p60);
    EXPECT_TRUE(call("SetPicture", {QStringLiteral("standard1440p")}).ok);
    EXPECT_EQ(model.picture(), P::smooth1440p60);
    const auto refused = call("SetPicture", {QStringLiteral("fourK60")});
    EXPECT_EQ(refused.errorName, QELIntentAdaptor::kFailed);
    EXPECT_EQ(refused.errorText.toStdString(), QELStrings(false).shortcutPictureNotOffered(P::retina4k60));

    EXPECT_TRUE(call("SetInput", {QStringLiteral("iMacControlsMac")}).ok);
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);

    // Names are exact; nothing changes on a name not known.
    for (const auto& [method, name] :
         {std::pair{"SetSound", "OnlyIMac"}, std::pair{"SetPicture", "5K"}, std::pair{"SetDisplayMode", ""},
          std::pair{"SetInput", "senderMaster"}}) {
        SCOPED_TRACE(method);
        const auto answer = call(method, {QString::fromUtf8(name)});
        EXPECT_EQ(answer.errorName, QELIntentAdaptor::kInvalidArgs);
        EXPECT_TRUE(answer.errorText.startsWith("Unknown ")) << answer.errorText.toStdString();
    }
    EXPECT_EQ(model.sound(), QELSound::onlyThisMac);
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);
}

TEST_F(IntentsOnTheBus, FailuresCarryTheSentenceInTheModelsLanguage) {
    for (bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "Chinese" : "English");
        m.model.reset();
        auto& model = startModel({listedReceiver("A", 5120), listedReceiver("B", 5120)}, zh);
        m.permissions->setOverride(Permissions::Kind::accessibility, false);
        const QELStrings strings(zh);
        const auto input = call("SetInput", {QStringLiteral("iMacControlsMac")});
        EXPECT_EQ(input.errorName, QELIntentAdaptor::kFailed);
        EXPECT_EQ(input.errorText.toStdString(),
                  strings.thisComputerPermissionMissing(Permissions::Kind::accessibility) + ". " +
                      strings.thisComputerPermissionHint(Permissions::Kind::accessibility));

        const auto choose = call("UseAsDisplay", {QString()});
        EXPECT_EQ(choose.errorName, QELIntentAdaptor::kFailed);
        EXPECT_EQ(choose.errorText.toStdString(),
                  zh ? "找到了不止一台接收端。请在这个动作里选一台。"
                     : "More than one receiver is in sight. Choose one in this action.");
        const auto status = call("ReadStatus");
        ASSERT_TRUE(status.ok);
        EXPECT_EQ(status.values.value(0).toString().toStdString(), model.statusLine());
        EXPECT_TRUE(call("Disconnect").ok);
    }
}

TEST_F(IntentsOnTheBus, EntitiesKeepTheOrderAskedFor) {
    startModel({listedReceiver("A", 5120), listedReceiver("B", 4480)});
    QDBusPendingReply<QELIntentEntityList> reply =
        send("Entities", {QStringList{"receiver:B", "receiver:Z\n[forged]", "receiver:A"}});
    ASSERT_TRUE(spinUntil([&] { return reply.isFinished(); }));
    ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
    const auto listed = m.model->iMacsInSight();
    const QELIntentEntityList expected{
        {"receiver:B", QString::fromStdString(listed[1].name), QString::fromStdString(listed[1].detail)},
        {"receiver:Z\n[forged]", "Receiver", ""},
        {"receiver:A", QString::fromStdString(listed[0].name), QString::fromStdString(listed[0].detail)},
    };
    EXPECT_EQ(reply.value(), expected);

    QDBusPendingReply<QELIntentEntityList> suggested = send("SuggestedEntities");
    ASSERT_TRUE(spinUntil([&] { return suggested.isFinished(); }));
    ASSERT_EQ(suggested.value().size(), 2);
    EXPECT_EQ(suggested.value()[0].id, "receiver:A");
    EXPECT_EQ(suggested.value()[1].id, "receiver:B");
}

TEST_F(IntentsOnTheBus, UseAsDisplayAnswersOnceConnected) {
    auto& model = startModel({listedReceiver("A", 5120)});
    auto pending = send("UseAsDisplay", {QStringLiteral("receiver:A")});
    ASSERT_TRUE(spinUntil([&] { return !m.handedURLs.empty(); }));
    m.session().setStatus(S::connecting("169.254.7.2"));
    model.refresh();
    m.f.clock.advance(3s);
    settle();
    EXPECT_FALSE(pending.isFinished()); // still connecting: the reply waits, the loop runs on
    m.session().setStatus(S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop));
    model.refresh();
    m.f.clock.advance(100ms);
    const auto answer = await(pending);
    EXPECT_TRUE(answer.ok) << answer.errorText.toStdString();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::connected);
}

TEST_F(IntentsOnTheBus, UseAsDisplayGivesUpWaitingAfterTenSecondsWithoutAFailure) {
    auto& model = startModel({listedReceiver("A", 5120)});
    auto pending = send("UseAsDisplay", {QString()});
    ASSERT_TRUE(spinUntil([&] { return !m.handedURLs.empty(); }));
    m.session().setStatus(S::connecting("169.254.7.2"));
    model.refresh();
    m.f.clock.advance(9900ms);
    settle();
    EXPECT_FALSE(pending.isFinished());
    m.f.clock.advance(200ms);
    const auto answer = await(pending);
    EXPECT_TRUE(answer.ok) << answer.errorText.toStdString();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::connecting);
}

TEST_F(IntentsOnTheBus, ACallerThatLeavesDoesNotStopTheAction) {
    auto& model = startModel({listedReceiver("A", 5120)});
    send("UseAsDisplay", {QStringLiteral("receiver:A")});
    ASSERT_TRUE(spinUntil([&] { return !m.handedURLs.empty(); }));
    client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("intents-test-client"));
    m.session().setStatus(S::connecting("169.254.7.2"));
    model.refresh();
    m.f.clock.advance(13s); // the waits end; the answer goes nowhere
    settle();
    EXPECT_EQ(m.session().selectedReceiverID(), "receiver:A");
    EXPECT_EQ(m.handedURLs.size(), 1u);
}

TEST_F(IntentsOnTheBus, TheDesktopActionsCommandLineWorks) {
    auto& model = startModel({listedReceiver("A", 5120)});
    QProcess gdbus;
    gdbus.start("gdbus", {"call", "--session", "--dest", QELIntentAdaptor::kService, "--object-path",
                          QELIntentAdaptor::kPath, "--method", "io.lumivane.Sender1.ReadStatus"});
    ASSERT_TRUE(spinUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
    EXPECT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
    EXPECT_EQ(gdbus.readAllStandardOutput().trimmed().toStdString(), "('" + model.statusLine() + "',)");
}

// The name goes with the instance socket: while an instance that is quitting still holds it, the
// next instance waits in the bus's queue and gets it once the first lets go.
TEST(IntentsName, TheNextInstanceGetsTheNameOnceTheQuittingOneLetsGo) {
    intentstest::SessionBus bus;
    std::string reason;
    ASSERT_TRUE(bus.start(reason)) << reason;
    const QString name = QELIntentAdaptor::kService;
    QDBusConnection quitting =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("quitting"));
    ASSERT_TRUE(quitting.registerService(name));
    const auto owner = [&] { return quitting.interface()->serviceOwner(name).value(); };

    QObject host;
    ASSERT_TRUE(QELIntentAdaptor::registerOnSessionBus(&host, reason)) << reason;
    EXPECT_EQ(owner(), quitting.baseService()); // queued, not taken

    ASSERT_TRUE(quitting.unregisterService(name));
    EXPECT_TRUE(spinUntil([&] { return owner() == QDBusConnection::sessionBus().baseService(); }));

    QELIntentAdaptor::leaveSessionBus(); // this one quits in turn: nobody holds the name
    EXPECT_TRUE(spinUntil([&] { return !quitting.interface()->isServiceRegistered(name).value(); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("quitting"));
}

// Every text argument is bounded at 256 UTF-8 bytes and every list at 64 entries: past a bound
// the call gets InvalidArgs saying so and nothing else happens; at the bound it is read as usual.
// Large calls at once leave the interface answering.
TEST_F(IntentsOnTheBus, ArgumentsPastTheirBoundsAreRefusedAsInvalidArgs) {
    auto& model = startModel({listedReceiver("A", 5120)});
    const auto modeBefore = model.displayMode();
    const QString atBound(256, QLatin1Char('a'));
    const QString pastBound(257, QLatin1Char('a'));
    const QString pastInUtf8 = QString(128, QChar(0x00E9)) + QLatin1Char('a'); // 129 units, 257 bytes
    const auto isBoundsRefusal = [](const Answer& answer) {
        return answer.errorName == QELIntentAdaptor::kInvalidArgs &&
               answer.errorText.contains(QStringLiteral("longer than 256 bytes"));
    };
    for (const char* method : {"UseAsDisplay", "SetPicture", "SetSound", "SetDisplayMode", "SetInput"}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(isBoundsRefusal(call(method, {pastBound})));
        EXPECT_TRUE(isBoundsRefusal(call(method, {pastInUtf8})));
    }
    for (const char* method : {"SetSound", "SetDisplayMode", "SetInput"}) {
        SCOPED_TRACE(method);
        const auto answer = call(method, {atBound});
        EXPECT_EQ(answer.errorName, QELIntentAdaptor::kInvalidArgs);
        EXPECT_TRUE(answer.errorText.startsWith(QStringLiteral("Unknown ")))
            << answer.errorText.toStdString();
    }
    EXPECT_EQ(model.displayMode(), modeBefore);

    const auto entities = [&](const QStringList& ids) { return call("Entities", {ids}); };
    const auto atMost = entities(QStringList(64, atBound));
    ASSERT_TRUE(atMost.ok) << atMost.errorText.toStdString();
    EXPECT_TRUE(isBoundsRefusal(entities({QStringLiteral("receiver:A"), pastBound})));
    const auto tooMany = entities(QStringList(65, QStringLiteral("receiver:A")));
    EXPECT_EQ(tooMany.errorName, QELIntentAdaptor::kInvalidArgs);
    EXPECT_TRUE(tooMany.errorText.contains(QStringLiteral("More than 64")))
        << tooMany.errorText.toStdString();

    std::vector<QDBusPendingCall> large;
    for (int i = 0; i < 6; ++i)
        large.push_back(send("Entities", {QStringList(50000, QStringLiteral("receiver:%1").arg(i))}));
    for (auto& pending : large)
        EXPECT_EQ(await(pending).errorName, QELIntentAdaptor::kInvalidArgs);
    const auto status = call("ReadStatus");
    ASSERT_TRUE(status.ok) << status.errorText.toStdString();
    EXPECT_EQ(status.values.value(0).toString().toStdString(), model.statusLine());
}

} // namespace
} // namespace lumivane
