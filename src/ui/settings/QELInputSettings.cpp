#include "ui/settings/QELInputSettings.h"

#include "model/QELSenderModel.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELRows.h"
#include "ui/kit/QELSymbol.h"
#include "ui/settings/ExperimentalBadge.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr QELInputRole kRoles[] = {QELInputRole::off, QELInputRole::macControlsIMac,
                                   QELInputRole::iMacControlsMac};

const char* roleObjectName(QELInputRole role) {
    switch (role) {
    case QELInputRole::off:
        return "roleOff";
    case QELInputRole::macControlsIMac:
        return "roleMacControlsIMac";
    case QELInputRole::iMacControlsMac:
        return "roleIMacControlsMac";
    }
    return "role";
}

// The receiver's setting by the receiver's name for it.
std::string receiverSetting(const QELStrings& s, QELInputPermission kind) {
    return s.texts().utf8(kind == QELInputPermission::inputMonitoring ? "app.setting.input_monitoring"
                                                                      : "app.setting.accessibility");
}

} // namespace

std::vector<QELInputSettings::Permission> QELInputSettings::missingPermissions(QELSenderModel& model,
                                                                               const QELStrings& strings) {
    std::vector<Permission> out;
    QPointer<QELSenderModel> target(&model);
    for (const auto& missing : model.missingInputPermissions()) {
        const auto kind = missing.permission;
        // The receiver's settings have the other system's names; this computer's rows say what its
        // desktop does not give, and keep only the kind as their identity.
        const auto here = kind == QELInputPermission::inputMonitoring ? Permissions::Kind::inputMonitoring
                                                                      : Permissions::Kind::accessibility;
        const std::string setting =
            missing.onReceiver
                ? receiverSetting(strings, kind)
                : (kind == QELInputPermission::inputMonitoring ? "input_monitoring" : "accessibility");
        const std::string title = missing.onReceiver
                                      ? strings.permissionMissing(setting)
                                      : strings.thisComputerPermissionMissing(here, missing.unanswered);
        // Only this computer's settings open from here.
        std::function<void()> open;
        if (!missing.onReceiver)
            open = [target, kind] {
                if (target) target->openInputPermissionSettings(kind);
            };
        out.push_back({setting, title, missing.onReceiver, std::move(open)});
    }
    return out;
}

QELInputSettings::QELInputSettings(QELSenderModel& model, QELStrings strings, QWidget* parent)
    : QELSettingsPane(kHeight, parent), model_(model), strings_(strings) {
    setObjectName("inputSettings");
    auto* choice = new QELFormSection;
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setSpacing(8);

    QWidget* label = qelTitleWithBadge(strings.texts()("settings.input.share_keyboard_mouse"),
                                       strings.texts()("settings.input.experimental"));
    stack->addWidget(label);

    // A Wayland desktop lets no program listen to this computer's keyboard: that role stays off.
    const bool noKeyTap = !model_.readsThisComputersKeyboard();
    if (noKeyTap && model_.inputRole() == QELInputRole::macControlsIMac)
        model_.setInputRole(QELInputRole::off);
    roles_ = new QButtonGroup(this);
    for (QELInputRole role : kRoles) {
        auto* radio = new QRadioButton(qelButtonTitle(qelText(strings.inputRoleName(role))));
        radio->setObjectName(roleObjectName(role));
        radio->setEnabled(!(noKeyTap && role == QELInputRole::macControlsIMac));
        roles_->addButton(radio, static_cast<int>(role));
        stack->addWidget(radio);
    }
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    notes->setContentsMargins(0, 4, 0, 0);
    notes->addWidget(qelFormNote(strings.texts()("settings.input.works_only_encrypted_connection")));
    // The stop key is read from this computer's keyboard: it is named only where that can be read.
    notes->addWidget(
        qelFormNote(strings.texts()(noKeyTap ? "settings.input.applies_while_receiver_display"
                                             : "settings.input.applies_while_receiver_display_press")));
    if (noKeyTap)
        notes->addWidget(
            qelFormNote(QELTexts::englishOrChinese(strings.zh)("sender.input_relay.wayland_no_key_tap")));
    stack->addLayout(notes);
    choice->addRow(body);
    column().addWidget(choice);

    permissions_ = new QELFormSection;
    permissions_->setObjectName("missingPermissions");
    column().addWidget(permissions_);
    finish();

    connect(roles_, &QButtonGroup::idClicked, this,
            [this](int id) { model_.setInputRole(static_cast<QELInputRole>(id)); });
    connect(&model_, &QELSenderModel::changed, this, &QELInputSettings::refresh);
    refresh();
}

void QELInputSettings::refresh() {
    if (QAbstractButton* chosen = roles_->button(static_cast<int>(model_.inputRole())))
        chosen->setChecked(true);
    permissions_->removeRowsFrom(0);
    const auto missing = missingPermissions(model_, strings_);
    for (const Permission& permission : missing) {
        auto* title = new QWidget;
        auto* line = new QHBoxLayout(title);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* mark = new QELSymbol("exclamationmark.circle.fill", QELPalette::Role::warning, 14);
        line->addWidget(mark, 0, Qt::AlignVCenter);
        line->addWidget(qelFormTitle(qelText(permission.title)), 1);
        QPushButton* open = nullptr;
        if (permission.open) {
            open = qelButton(strings_.texts()("settings.input.open"), "open", QELButtonKind::plain, false);
            connect(open, &QPushButton::clicked, this, [act = permission.open] { act(); });
        }
        const QString second = permission.onIMac ? qelText(strings_.iMacPermissionHint(permission.setting))
                                                 : strings_.texts()("settings.input.on_this_computer");
        QWidget* row = qelFormRow(title, second, open);
        row->setObjectName(QString::fromStdString("permission-" + permission.identity()));
        permissions_->addRow(row);
    }
    permissions_->setVisible(!missing.empty());
}

} // namespace lumivane
