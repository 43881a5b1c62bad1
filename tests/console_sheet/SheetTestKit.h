#pragma once
#include "ServiceTestKit.h"
#include "UiTestKit.h"
#include "console/sheet/KGSessionSettingsSheet.h"
#include "model/KGConsoleModel.h"
#include "platform/Permissions.h"
#include "platform/sim/GrantedPermissions.h"
#include "support/KGLocalizationStore.h"
#include "ui/kit/QELWidgetCapture.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumivane::sheettest {

// A service over fake neighbours (one cable bridge and one network port), the console's model over
// it, the sheet of its first session, and ways to find what a person sees in it.
class SheetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        f.neighbours->interfaces = {{"bridge0", "169.254.10.2", KGTransportKind::thunderboltBridge},
                                    {"eth0", "192.168.1.20", KGTransportKind::networkLink}};
        permissions = std::make_shared<GrantedPermissions>();
        previousPermissions = Permissions::setShared(permissions);
    }
    void TearDown() override {
        sheet.reset();
        consoleModel.reset();
        Permissions::setShared(previousPermissions);
    }

    KGDisplaySenderService& service() { return f.service(); }
    KGDisplaySenderSession& session() { return f.session(0); }
    // The model over the service of the moment (a restart makes a new one).
    KGConsoleModel& model() {
        if (!consoleModel || modelService != &service()) {
            consoleModel = std::make_unique<KGConsoleModel>(service());
            modelService = &service();
        }
        return *consoleModel;
    }

    KGDisplaySenderSessionSettingsSheet& open() {
        sheet.reset(new KGDisplaySenderSessionSettingsSheet(model(), session().id()));
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        return *sheet;
    }

    // The visible widget of this name and type under the sheet.
    template <class T> T* find(const char* name) {
        for (T* widget : sheet->findChildren<T*>(name))
            if (widget->isVisibleTo(sheet.get())) return widget;
        return nullptr;
    }
    QStringList texts() { return testkit::visibleTexts(*sheet); }

    static std::string en(const char* key) {
        return KGLocalizationStore::shared().string(key, KGDisplaySenderLanguage::english);
    }
    static KGDiscoveredReceiver receiver(const std::string& id, const std::string& name,
                                         const std::string& ip) {
        KGDiscoveredReceiver r;
        r.receiverID = id;
        r.serviceName = name;
        r.receiverName = name;
        r.networkIP = ip;
        r.preferredIP = ip;
        r.thunderboltIP = "169.254.77." + std::to_string(ip.size());
        return r;
    }

    // Renders the sheet at its own size and the whole scrolling page, and saves both as PNGs.
    void shoot(const QString& name) {
        constexpr auto kWhole = QWidget::DrawWindowBackground | QWidget::DrawChildren;
        sheet->ensurePolished();
        const QImage frame = QELWidgetCapture::render(*sheet, 1.0, kWhole);
        ASSERT_EQ(frame.size(), QSize(720, 620));
        testkit::saveShot(frame, "sheet-" + name + ".png");
        QWidget* page = sheet->findChild<QWidget*>("sheetPage");
        ASSERT_TRUE(page);
        testkit::saveShot(QELWidgetCapture::render(*page, 1.0, kWhole), "sheet-" + name + "-page.png");
    }

    testkit::ServiceFixture f;
    std::shared_ptr<GrantedPermissions> permissions;
    std::shared_ptr<Permissions> previousPermissions;
    std::unique_ptr<KGConsoleModel> consoleModel;
    KGDisplaySenderService* modelService = nullptr;
    std::unique_ptr<KGDisplaySenderSessionSettingsSheet> sheet;
};

} // namespace lumivane::sheettest
