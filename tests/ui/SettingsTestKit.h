#pragma once
#include "UiTestKit.h"
#include "link/QELPairingStore.h"
#include "model/ModelTestKit.h"
#include "platform/Keychain.h"
#include "platform/Permissions.h"
#include "platform/sim/FailingKeychain.h"
#include "secure/qel_secure.h"
#include "ui/settings/QELSettingsNavigation.h"

#include <QAbstractButton>
#include <QTest>

namespace lumivane::testkit {

// A model over a fixture's service whose Keychain and process-wide permissions the test holds,
// and a navigation of its own.
class SettingsFixture {
public:
    SettingsFixture() {
        qel_sec_global_init();
        keychain->healAll();
        previousKeychain_ = Keychain::setCurrent(keychain);
        previousPermissions_ = Permissions::setShared(m.permissions);
    }
    ~SettingsFixture() {
        m.model.reset();
        Keychain::setCurrent(previousKeychain_);
        Permissions::setShared(previousPermissions_);
    }
    // In English unless a test chooses otherwise (the service starts in Chinese).
    QELSenderModel& start() {
        m.f.service().setLanguage(KGDisplaySenderLanguage::english);
        return m.start();
    }

    // A receiver paired through the store, as the secure session does.
    QELPairedReceiver pair(const char* name) {
        qel_sec_identity receiver{};
        EXPECT_EQ(qel_sec_identity_generate(&receiver, name), 0);
        auto* store = m.f.pairing->store();
        EXPECT_EQ(store->save(store->ud, receiver.id, receiver.pub, name), 0);
        const std::string id = QELPairingStore::hex(std::vector<uint8_t>(receiver.id, receiver.id + 16));
        for (const auto& p : m.f.pairing->pairedReceivers())
            if (p.id == id) return p;
        ADD_FAILURE() << "not paired: " << name;
        return {};
    }

    std::shared_ptr<FailingKeychain> keychain = std::make_shared<FailingKeychain>();
    ModelFixture m;
    QELSettingsNavigation navigation;

private:
    std::shared_ptr<Keychain> previousKeychain_;
    std::shared_ptr<Permissions> previousPermissions_;
};

template <class T = QAbstractButton> T* child(QWidget& root, const char* name) {
    auto* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks a button; a check box or radio button near its mark, where it takes clicks.
inline void click(QWidget& root, const char* name) {
    auto* button = child<QAbstractButton>(root, name);
    if (!button) return;
    const bool marked = button->isCheckable() && button->inherits("QPushButton") == false;
    QTest::mouseClick(button, Qt::LeftButton, {},
                      marked ? QPoint(qMin(8, button->width() / 2), button->height() / 2) : QPoint());
}

} // namespace lumivane::testkit
