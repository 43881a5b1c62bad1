// The sheet's frame and its connection section offscreen: choices shown for stored values, typing
// the address, the follow-up of a new transport or receiver, and the lock while streaming.
#include "SheetTestKit.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace lumivane;
using namespace lumivane::sheettest;

namespace {

class SheetConnection : public SheetFixture {};

struct Stored {
    const char* what;
    bool networkLinkOffered;
    KGTransportKind transport;
    std::string localIP;
    std::string receiverID;
    int transportIndex, interfaceIndex, receiverIndex;
};

} // namespace

TEST_F(SheetConnection, TheFrameIsFixedAndClosesWithItsSession) {
    service().addSession();
    f.session(1).setReceiverIP("10.0.0.9");
    sheet.reset(new KGDisplaySenderSessionSettingsSheet(model(), f.session(1).id()));
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->show();
    EXPECT_EQ(sheet->size(), QSize(720, 620));
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    const QStringList shown = texts();
    for (const char* text : {"Session 2", "Connection", "Output", "Diagnostics", "Done", "Transport",
                             "Local interface IP", "Connection, output and diagnostics for this receiver."})
        EXPECT_TRUE(shown.contains(text)) << text << " in " << shown.join(" | ").toStdString();
    EXPECT_GT(sheet->findChild<QWidget*>("sheetPage")->sizeHint().height(), 620) << "the sections scroll";

    QTest::mouseClick(find<QPushButton>("done"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(f.session(1).receiverIP(), "10.0.0.9") << "closing keeps what was chosen";

    sheet->show();
    service().removeSession(f.session(1));
    EXPECT_FALSE(sheet->isVisible()) << "its session is gone";
}

TEST_F(SheetConnection, AStoredValueNoOptionCarriesShowsNoChoice) {
    const Stored cases[] = {
        {"all listed", false, KGTransportKind::thunderboltBridge, "169.254.10.2", "receiver:R1", 0, 1, 1},
        {"nothing chosen", false, KGTransportKind::thunderboltBridge, "", "", 0, 0, 0},
        {"transport not offered", false, KGTransportKind::networkLink, "", "", -1, 0, 0},
        {"network offered second", true, KGTransportKind::networkLink, "192.168.1.20", "", 1, 1, 0},
        {"interface gone", false, KGTransportKind::thunderboltBridge, "169.254.99.9", "", 0, -1, 0},
        {"receiver not listed", false, KGTransportKind::thunderboltBridge, "", "receiver:GONE", 0, 0, -1},
        {"the other identity form", false, KGTransportKind::thunderboltBridge, "", "service:Desk", 0, 0, -1},
    };
    f.neighbours->receivers = {receiver("R1", "Desk", "10.0.0.9")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.neighbours->networkLink = c.networkLinkOffered;
        f.restart();
        session().setTransportKind(c.transport);
        session().setLocalInterfaceIP(c.localIP);
        session().setSelectedReceiverID(c.receiverID);
        open();
        EXPECT_EQ(find<QComboBox>("transport")->currentIndex(), c.transportIndex);
        EXPECT_EQ(find<QComboBox>("transport")->count(), c.networkLinkOffered ? 2 : 1);
        EXPECT_EQ(find<QComboBox>("localInterface")->currentIndex(), c.interfaceIndex);
        EXPECT_EQ(find<QComboBox>("discoveredReceiver")->currentIndex(), c.receiverIndex);
        // Shown or not, the stored values stay.
        EXPECT_EQ(session().transportKind(), c.transport);
        EXPECT_EQ(session().localInterfaceIP(), c.localIP);
        EXPECT_EQ(session().selectedReceiverID(), c.receiverID);
        sheet.reset();
    }
}

TEST_F(SheetConnection, OptionsReadAsThePersonSeesThem) {
    f.neighbours->receivers = {receiver("R1", "Desk", "10.0.0.9")};
    open();
    auto* interfaces = find<QComboBox>("localInterface");
    ASSERT_EQ(interfaces->count(), 2) << "the cable bridge only, beside not detected";
    EXPECT_EQ(interfaces->itemText(0).toStdString(), en("sender.option.not_detected"));
    EXPECT_EQ(interfaces->itemText(1), "bridge0 · 169.254.10.2 · Thunderbolt cable");
    auto* receivers = find<QComboBox>("discoveredReceiver");
    ASSERT_EQ(receivers->count(), 2);
    EXPECT_EQ(receivers->itemText(0).toStdString(), en("sender.option.manual_entry"));
    EXPECT_EQ(receivers->itemText(1).toStdString(), service().discoveredReceivers()[0].displayText());

    // A receiver that comes into the list under the stored identity is shown as chosen.
    session().setSelectedReceiverID("receiver:R2");
    EXPECT_EQ(receivers->currentIndex(), -1);
    f.neighbours->announce({receiver("R1", "Desk", "10.0.0.9"), receiver("R2", "Den", "10.0.0.7")});
    EXPECT_EQ(receivers->currentIndex(), 2);
}

TEST_F(SheetConnection, EveryKeystrokeStoresTheWholeAddressAndNothingElse) {
    f.neighbours->receivers = {receiver("R1", "Desk", "10.0.0.9")};
    session().setSelectedReceiverID("receiver:R1");
    session().setReceiverIP("");
    open();
    std::vector<std::string> written;
    QObject::connect(&session(), &KGDisplaySenderSession::changed, sheet.get(), [&] {
        if (written.empty() || written.back() != session().receiverIP())
            written.push_back(session().receiverIP());
    });
    QTest::keyClicks(find<QLineEdit>("receiverAddress"), "169.254.1.5");
    const std::vector<std::string> expected{"1",         "16",         "169",        "169.",
                                            "169.2",     "169.25",     "169.254",    "169.254.",
                                            "169.254.1", "169.254.1.", "169.254.1.5"};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(session().selectedReceiverID(), "receiver:R1") << "typing keeps the chosen receiver";

    // Blanks and nonsense are stored as typed.
    find<QLineEdit>("receiverAddress")->clear();
    QTest::keyClicks(find<QLineEdit>("receiverAddress"), " x ");
    EXPECT_EQ(session().receiverIP(), " x ");
}

// A paste of something else than an address (5,000 characters) is not cut to a part that would be
// stored as one: the field keeps the address it had and says why, until an edit that fits.
TEST_F(SheetConnection, AnEditPastTheLongestAddressIsRefusedWithAWord) {
    session().setReceiverIP("10.0.0.1");
    open();
    auto* field = find<QLineEdit>("receiverAddress");
    ASSERT_NE(field, nullptr);
    const auto refusal = [&] { return find<QLabel>("addressTooLong"); };
    EXPECT_EQ(refusal(), nullptr);
    field->setFocus();
    field->end(false);

    QGuiApplication::clipboard()->setText(QString(5000, QLatin1Char('x')));
    QTest::keySequence(field, QKeySequence::Paste);
    EXPECT_EQ(field->text(), "10.0.0.1");
    EXPECT_EQ(session().receiverIP(), "10.0.0.1");
    ASSERT_NE(refusal(), nullptr);
    EXPECT_EQ(refusal()->text().toStdString(),
              "An address is at most 253 characters long. What you pasted or typed is longer, so the "
              "address stays as it was.");

    QTest::keyClicks(field, "5");
    EXPECT_EQ(session().receiverIP(), "10.0.0.15");
    EXPECT_EQ(refusal(), nullptr);

    // The longest address there can be is taken whole; one character more is not.
    const QString longest(static_cast<int>(kConsoleMaxAddressLength), QLatin1Char('h'));
    field->clear();
    QGuiApplication::clipboard()->setText(longest);
    QTest::keySequence(field, QKeySequence::Paste);
    EXPECT_EQ(session().receiverIP(), longest.toStdString());
    EXPECT_EQ(refusal(), nullptr);
    QTest::keyClicks(field, "h");
    EXPECT_EQ(field->text(), longest);
    EXPECT_NE(refusal(), nullptr);
}

// An address stored longer than the field takes (by an earlier version, or a link) is shortened
// key by key: an edit that makes the text shorter is taken, one that makes it longer is not.
TEST_F(SheetConnection, AStoredAddressPastTheLongestShortensByBackspace) {
    const std::string stored(300, 'a');
    session().setReceiverIP(stored);
    open();
    auto* field = find<QLineEdit>("receiverAddress");
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->text().toStdString(), stored);
    field->setFocus();
    field->end(false);
    const auto refusal = [&] { return find<QLabel>("addressTooLong"); };

    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(session().receiverIP(), std::string(299, 'a'));
    EXPECT_EQ(field->text().size(), 299);
    EXPECT_EQ(refusal(), nullptr);

    QTest::keyClicks(field, "b");
    EXPECT_EQ(session().receiverIP(), std::string(299, 'a')) << "longer again is not taken";
    EXPECT_EQ(field->text().size(), 299);
    EXPECT_NE(refusal(), nullptr);

    for (int i = 0; i < 299 - static_cast<int>(kConsoleMaxAddressLength); ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(session().receiverIP(), std::string(kConsoleMaxAddressLength, 'a'));
    EXPECT_EQ(refusal(), nullptr);
    QTest::keyClicks(field, "b");
    EXPECT_EQ(session().receiverIP(), std::string(kConsoleMaxAddressLength, 'a')) << "the limit holds";
}

TEST_F(SheetConnection, ANewTransportOrReceiverIsFollowedUpOnceAndOpeningFollowsUpNothing) {
    f.neighbours->networkLink = true;
    f.neighbours->receivers = {receiver("R1", "Desk", "10.0.0.9")};
    session().setLocalInterfaceIP("");
    session().setSelectedReceiverID("receiver:R1");
    session().setReceiverIP("10.5.5.5");
    open();
    EXPECT_EQ(session().localInterfaceIP(), "") << "opening runs no follow-up";
    EXPECT_EQ(session().receiverIP(), "10.5.5.5");

    // The person picks the network: the service then gives the session a network interface.
    QTest::keyClick(find<QComboBox>("transport"), Qt::Key_Down);
    EXPECT_EQ(session().transportKind(), KGTransportKind::networkLink);
    EXPECT_EQ(session().localInterfaceIP(), "192.168.1.20");
    EXPECT_EQ(session().receiverIP(), "10.0.0.9") << "the listed receiver's network address";

    // The same value again is no change.
    session().setLocalInterfaceIP("");
    session().setTransportKind(KGTransportKind::networkLink);
    EXPECT_EQ(session().localInterfaceIP(), "");
    // A change from elsewhere is followed up as well.
    session().setTransportKind(KGTransportKind::thunderboltBridge);
    EXPECT_EQ(session().localInterfaceIP(), "169.254.10.2");

    // Manual entry keeps the address; choosing the listed receiver applies it.
    session().setReceiverIP("10.5.5.5");
    auto* receivers = find<QComboBox>("discoveredReceiver");
    QTest::keyClick(receivers, Qt::Key_Up);
    EXPECT_EQ(session().selectedReceiverID(), "");
    EXPECT_EQ(session().receiverIP(), "10.5.5.5");
    QTest::keyClick(receivers, Qt::Key_Down);
    EXPECT_EQ(session().selectedReceiverID(), "receiver:R1");
    const std::string cable = service().discoveredReceivers()[0].thunderboltIP;
    EXPECT_EQ(session().receiverIP(), cable);
    EXPECT_EQ(find<QLineEdit>("receiverAddress")->text().toStdString(), cable);
    session().setReceiverIP("10.6.6.6");
    session().setSelectedReceiverID("receiver:R1");
    EXPECT_EQ(session().receiverIP(), "10.6.6.6") << "the same identity again applies nothing";
}

TEST_F(SheetConnection, TheFourControlsAreLockedWhileStreaming) {
    open();
    const char* names[] = {"transport", "localInterface", "discoveredReceiver", "receiverAddress"};
    for (const char* name : names)
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    session().setStreaming(true);
    for (const char* name : names)
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(find<QPushButton>("done")->isEnabled());
    session().setStreaming(false);
    for (const char* name : names)
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
}

TEST_F(SheetConnection, ALanguageSwitchRelabelsTheSheetAtOnce) {
    open();
    service().setLanguage(KGDisplaySenderLanguage::chinese);
    const QStringList shown = texts();
    for (const char* text :
         {"连接", "输出", "诊断", "完成", "传输", "本机接口 IP", "这台接收端的连接、输出和诊断。"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(find<QComboBox>("transport")->itemText(0), QString::fromUtf8("雷雳线"));
    service().setLanguage(KGDisplaySenderLanguage::german);
    EXPECT_TRUE(texts().contains("Einstellungen ausblenden"));
}
