#include "MenuTestKit.h"
#include "UiTestKit.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

// The menu with its Picture and Sound submenus beside it, each drawn from the real QMenu.
QImage drawn(QMenu& menu) {
    std::vector<QImage> panels{testkit::render(menu)};
    for (const char* name : {"picture", "sound"})
        if (QMenu* sub = testkit::submenu(menu, name)) panels.push_back(testkit::render(*sub));
    int width = 0, height = 0;
    for (const auto& panel : panels) {
        width += panel.width() + 12;
        height = std::max(height, panel.height());
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    int x = 0;
    for (const auto& panel : panels) {
        painter.drawImage(x, 0, panel);
        x += panel.width() + 12;
    }
    return out;
}

// The phases a person meets in the menu, in both languages: drawn, not empty, with the status
// line and both submenus' titles.
TEST(MenuScreenshots, PhasesInBothLanguages) {
    QELSenderModel::Preview ready, connecting, pairing, connected, refused;
    const QELReceiver receiver = testkit::receiver("Studio");
    ready.phase = QELPhase::ready(receiver);
    connecting.phase = QELPhase::connecting(receiver, QELStage::preparing);
    pairing.phase = QELPhase::security(receiver, QELSecurityState::needsCode(60, false));
    connected.phase = QELPhase::connected(receiver);
    connected.security = QELSecurityState::encrypted("Studio");
    refused.phase =
        QELPhase::interrupted(receiver, QELReason::captureFailed, false, QELFailureCause::shareNotAllowed);
    for (auto [name, preview] :
         std::vector<std::pair<std::string, QELSenderModel::Preview>>{{"ready", ready},
                                                                      {"connecting", connecting},
                                                                      {"pairing", pairing},
                                                                      {"connected", connected},
                                                                      {"share-refused", refused}}) {
        for (auto [language, suffix, picture, sound] :
             std::vector<std::tuple<KGDisplaySenderLanguage, std::string, QString, QString>>{
                 {KGDisplaySenderLanguage::english, "en", "Picture", "Sound"},
                 {KGDisplaySenderLanguage::chinese, "zh", "画面", "声音"}}) {
            QELSenderModel model(preview);
            QELStatusMenu status(model, language);
            QMenu menu;
            status.rebuild(menu);
            const QStringList texts = testkit::visibleTexts(menu);
            const QELStrings strings(language == KGDisplaySenderLanguage::chinese);
            EXPECT_TRUE(texts.contains(QString::fromStdString(strings.status(preview.phase))))
                << name << suffix;
            EXPECT_TRUE(texts.contains(picture)) << name << suffix;
            EXPECT_TRUE(texts.contains(sound)) << name << suffix;
            for (const QString& text : texts)
                EXPECT_FALSE(text.contains("[[")) << text.toStdString();
            const QImage image = drawn(menu);
            EXPECT_GT(image.width(), 300);
            EXPECT_GT(image.height(), 100);
            testkit::saveShot(image, QString::fromStdString("menu-" + name + "-" + suffix + ".png"));
        }
    }
}

} // namespace
} // namespace lumivane
