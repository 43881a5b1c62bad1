#include "ui/settings/QELGeneralSettings.h"

#include "model/QELSenderModel.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELLoginItemRow.h"
#include "ui/kit/QELPicker.h"
#include "ui/settings/QELBrightnessKeysSetting.h"
#include "ui/settings/QELOnlyIMacSection.h"
#include "ui/settings/QELShortcutCommandsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr KGDisplaySenderLanguage kLanguages[] = {KGDisplaySenderLanguage::chinese,
                                                  KGDisplaySenderLanguage::english};

} // namespace

QELGeneralSettings::QELGeneralSettings(QELSenderModel& model, QELStrings strings, QELBrightness* brightness,
                                       bool onlyIMacExpanded, QWidget* parent)
    : QELSettingsPane(kHeight, parent), model_(model), strings_(strings) {
    setObjectName("generalSettings");

    auto* languageSection = new QELFormSection;
    language_ = new QELPicker;
    language_->setObjectName("languagePicker");
    // The choices name themselves the same way in both languages.
    language_->addItem(QString::fromUtf8("简体中文"));
    language_->addItem("English");
    language_->setAccessibleName(strings.texts()("settings.general.language"));
    languageSection->addRow(qelFormRow(strings.texts()("settings.general.language"), {}, language_));
    column().addWidget(languageSection);

    auto* login = new QELFormSection;
    const QString loginTitle = strings.texts()("settings.general.open_at_login");
    openAtLogin_ = qelRowSwitch("openAtLogin", loginTitle);
    auto* loginRow = new QWidget;
    auto* loginColumn = new QVBoxLayout(loginRow);
    loginColumn->setSpacing(4);
    auto* loginLine = qelFormRow(loginTitle, {}, openAtLogin_);
    loginLine->layout()->setContentsMargins(0, 0, 0, 0);
    loginColumn->addWidget(loginLine);
    installHint_ = qelFormNote(QString::fromStdString(strings.installToOpenAtLogin()));
    installHint_->setObjectName("installHint");
    loginColumn->addWidget(installHint_);
    approval_ =
        qelButton(qelAllowInLoginItemsTitle(strings), "allowInLoginItems", QELButtonKind::link, false);
    loginColumn->addWidget(approval_, 0, Qt::AlignLeft);
    login->addRow(loginRow);
    const QString autoTitle = strings.texts()("settings.general.connect_automatically_when_cable_goes");
    autoConnect_ = qelRowSwitch("autoConnect", autoTitle);
    login->addRow(qelFormRow(autoTitle, {}, autoConnect_));
    column().addWidget(login);

    if (brightness) {
        auto* keys = new QELFormSection;
        auto* row = new QWidget;
        auto* line = new QVBoxLayout(row);
        line->addWidget(new QELBrightnessKeysSetting(
            *brightness, strings.zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english,
            strings.places));
        keys->addRow(row);
        column().addWidget(keys);
    }

    auto* shortcuts = new QELFormSection;
    auto* openShortcuts = qelButton(strings.texts()("settings.general.open_shortcuts"), "openShortcuts",
                                    QELButtonKind::plain, false);
    shortcuts->addRow(qelFormRow(strings.texts()("settings.general.shortcuts"),
                                 strings.texts()("settings.general.press_f2_receivers_keyboard_switch"),
                                 openShortcuts));
    column().addWidget(shortcuts);

    column().addWidget(new QELOnlyIMacSection(model, strings, onlyIMacExpanded));
    finish();

    connect(language_, &QComboBox::activated, this, &QELGeneralSettings::chooseLanguage);
    connect(openAtLogin_, &QCheckBox::clicked, this, [this](bool on) {
        // The switch shows what the model reads back, also after a refusal.
        model_.setLaunchAtLogin(on);
        refresh();
    });
    connect(approval_, &QPushButton::clicked, this, [this] { model_.openLoginItemsSettings(); });
    connect(autoConnect_, &QCheckBox::clicked, this, [this](bool on) { model_.setAutoConnect(on); });
    connect(openShortcuts, &QPushButton::clicked, this, [this] {
        const bool opened = model_.openShortcuts();
        QELShortcutCommandsDialog::show(
            model_.strings().zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english, opened,
            model_.desktopPlaces(), [this](const std::string& line) { model_.copyText(line); }, window());
    });
    connect(&model_, &QELSenderModel::changed, this, &QELGeneralSettings::refresh);
    refresh();
}

bool QELGeneralSettings::dailyChecks() const {
    return model_.dailyUpdateChecks();
}

void QELGeneralSettings::chooseLanguage(int index) {
    if (model_.language() && index >= 0 && index < static_cast<int>(std::size(kLanguages)))
        model_.setLanguage(kLanguages[index]);
    refresh(); // a still model keeps its language: the picker goes back to what it showed
}

void QELGeneralSettings::refresh() {
    int shown = -1;
    if (const auto language = model_.language()) {
        for (int i = 0; i < static_cast<int>(std::size(kLanguages)); ++i)
            if (kLanguages[i] == *language) shown = i;
    } else {
        shown = strings_.zh ? 0 : 1;
    }
    language_->setCurrentIndex(shown);

    const QELLoginItemState& item = model_.loginItem();
    openAtLogin_->setChecked(item.enabled);
    openAtLogin_->setEnabled(item.switchable());
    installHint_->setVisible(item.showsInstallHint());
    approval_->setVisible(item.needsApproval);
    autoConnect_->setChecked(model_.autoConnect());
}

} // namespace lumivane
