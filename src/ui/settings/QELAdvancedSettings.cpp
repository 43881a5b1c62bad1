#include "ui/settings/QELAdvancedSettings.h"

#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPicker.h"
#include "ui/settings/ExperimentalBadge.h"
#include "ui/settings/QELPairedReceiversSection.h"
#include "ui/settings/QELSettingsNavigation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace lumivane {

namespace {

QComboBox* picker(const char* name, const QString& title, std::initializer_list<QString> choices) {
    auto* box = new QELPicker;
    box->setObjectName(name);
    box->setAccessibleName(title);
    for (const QString& choice : choices)
        box->addItem(choice);
    return box;
}

} // namespace

QELAdvancedSettings::QELAdvancedSettings(QELSenderModel& model, QELStrings strings,
                                         QELSettingsNavigation& navigation, Actions actions, QWidget* parent)
    : QELSettingsPane(kHeight, parent), model_(model), strings_(strings), navigation_(navigation),
      actions_(std::move(actions)) {
    setObjectName("advancedSettings");
    paired_ = new QELPairedReceiversSection(model, strings);
    column().addWidget(paired_);

    auto* security = new QELFormSection;
    const QString unencrypted = strings.texts()("settings.advanced.allow_unencrypted_connections");
    allowUnencrypted_ = qelRowSwitch("allowUnencrypted", unencrypted);
    security->addRow(qelFormRow(unencrypted,
                                strings.texts()("settings.advanced.receivers_still_run_older_receiver"),
                                allowUnencrypted_));
    column().addWidget(security);

    auto* link = new QELFormSection;
    const QString networkTitle = strings.texts()("settings.advanced.also_allow_network_cable");
    networkLink_ = qelRowSwitch("networkLink", networkTitle);
    QWidget* title = qelTitleWithBadge(networkTitle, strings.texts()("settings.advanced.experimental"));
    link->addRow(qelFormRow(title, strings.texts()("settings.advanced.one_cable_straight_from_computer"),
                            networkLink_));
    const QString connectOverTitle = strings.texts()("settings.advanced.connect_over");
    connectOver_ = picker("connectOver", connectOverTitle,
                          {strings.texts()("settings.advanced.thunderbolt_cable"),
                           strings.texts()("settings.advanced.network")});
    connectOverRow_ = qelFormRow(connectOverTitle, {}, connectOver_);
    link->addRow(connectOverRow_);
    const QString renderingTitle = strings.texts()("settings.advanced.receiver_rendering");
    rendering_ = picker("rendering", renderingTitle,
                        {strings.texts()("settings.advanced.lowest_latency_opengl"),
                         strings.texts()("settings.advanced.less_cpu_metal")});
    const QString reconnects = strings.texts()("settings.advanced.changing_reconnects_briefly");
    link->addRow(qelFormRow(renderingTitle, reconnects, rendering_));
    const QString pointerTitle = strings.texts()("settings.advanced.larger_pointer_receiver");
    largerPointer_ = qelRowSwitch("largerPointer", pointerTitle);
    link->addRow(qelFormRow(pointerTitle, reconnects, largerPointer_));
    column().addWidget(link);

    diagnostics_ = new QELDiagnosticsSection(model, strings, actions_.report);
    column().addWidget(diagnostics_);

    auto* console = new QELFormSection;
    auto* open =
        qelButton(strings.texts()("settings.advanced.open"), "openConsole", QELButtonKind::plain, false);
    console->addRow(qelFormRow(strings.texts()("settings.advanced.full_console"),
                               strings.texts()("settings.advanced.engines_own_console_live_data"), open));
    column().addWidget(console);
    finish();

    connect(allowUnencrypted_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setAllowUnencrypted(on);
        refresh();
    });
    connect(networkLink_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setNetworkLinkEnabled(on);
        refresh();
    });
    connect(connectOver_, &QComboBox::activated, this, [this](int index) {
        model_.setConnection(index == 1 ? QELConnection::network : QELConnection::thunderbolt);
        refresh();
    });
    connect(rendering_, &QComboBox::activated, this, [this](int index) {
        model_.setRendering(index == 0 ? QELRendering::openGL : QELRendering::metal);
        refresh();
    });
    connect(largerPointer_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setLargeCursor(on);
        refresh();
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (actions_.openConsole) actions_.openConsole();
    });
    connect(diagnostics_, &QELDiagnosticsSection::checkRequested, this, &QELAdvancedSettings::runCheck);
    connect(&navigation_, &QELSettingsNavigation::checkSetupChanged, this, [this](bool asked) {
        if (asked && isVisible()) runCheck();
    });
    connect(&model_, &QELSenderModel::changed, this, &QELAdvancedSettings::modelChanged);
    seenPhase_ = model_.phase();
    refresh();
}

const std::vector<QELSenderModel::Check>& QELAdvancedSettings::checks() const {
    return diagnostics_->checks();
}

std::vector<QELSenderModel::Check> QELAdvancedSettings::computeChecks() const {
    return model_.setupChecks();
}

void QELAdvancedSettings::runCheck() {
    navigation_.setCheckSetup(false);
    checking_ = true;
    diagnostics_->showChecks(computeChecks());
}

void QELAdvancedSettings::showEvent(QShowEvent* event) {
    QELSettingsPane::showEvent(event);
    if (event->spontaneous()) return; // the window coming back from minimised is no new showing
    seenPhase_ = model_.phase();
    model_.refreshPairedIMacs();
    if (navigation_.checkSetup())
        runCheck();
    else if (checking_)
        diagnostics_->showChecks(computeChecks()); // what was true when it was last shown may not be now
}

void QELAdvancedSettings::modelChanged() {
    const bool phaseChanged = !(model_.phase() == seenPhase_);
    seenPhase_ = model_.phase();
    // This computer's permission rows are read again at each change while they are not passed, on
    // any desktop: a pending row waits for the desktop's answer, and a failed one may pass with no
    // press (GNOME's compositor that answers late, a permission allowed meanwhile).
    const auto& shown = checks();
    const bool mayChange = std::any_of(shown.begin(), shown.end(), [](const QELSenderModel::Check& check) {
        return check.passed != true && (check.id == "screen_recording" || check.id == "sender_accessibility");
    });
    if ((phaseChanged || mayChange) && checking_ && isVisible()) diagnostics_->showChecks(computeChecks());
    refresh();
}

void QELAdvancedSettings::refresh() {
    allowUnencrypted_->setChecked(model_.allowUnencrypted());
    const bool network = model_.networkLinkEnabled();
    networkLink_->setChecked(network);
    connectOverRow_->setVisible(network);
    connectOver_->setCurrentIndex(model_.connection() == QELConnection::network ? 1 : 0);
    rendering_->setCurrentIndex(model_.rendering() == QELRendering::openGL ? 0 : 1);
    largerPointer_->setChecked(model_.largeCursor());
}

} // namespace lumivane
