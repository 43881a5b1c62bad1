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
    const QString unencrypted = qelPick(strings, "Allow unencrypted connections", "允许不加密连接");
    allowUnencrypted_ = qelRowSwitch("allowUnencrypted", unencrypted);
    security->addRow(
        qelFormRow(unencrypted,
                   qelPick(strings,
                           "For receivers that still run an older receiver app: picture and sound "
                           "only, always with a warning.",
                           "用于还在运行旧版接收端程序的电脑：只传画面和声音，并始终提示未加密。"),
                   allowUnencrypted_));
    column().addWidget(security);

    auto* link = new QELFormSection;
    const QString networkTitle = qelPick(strings, "Also allow a network cable", "也允许用网线连接");
    networkLink_ = qelRowSwitch("networkLink", networkTitle);
    QWidget* title = qelTitleWithBadge(networkTitle, qelPick(strings, "Experimental", "实验性"));
    link->addRow(qelFormRow(
        title,
        qelPick(strings,
                "One cable straight from this computer to the receiver, with no router "
                "between them. Thunderbolt is faster; over a network cable the picture can "
                "lag a little.",
                "用一根网线直接连本机和接收端，中间不接路由器。雷雳更快，走网线时画面可能有一点延迟。"),
        networkLink_));
    const QString connectOverTitle = qelPick(strings, "Connect over", "连接方式");
    connectOver_ =
        picker("connectOver", connectOverTitle,
               {qelPick(strings, "Thunderbolt cable", "雷雳线"), qelPick(strings, "Network", "网络")});
    connectOverRow_ = qelFormRow(connectOverTitle, {}, connectOver_);
    link->addRow(connectOverRow_);
    const QString renderingTitle = qelPick(strings, "Receiver rendering", "接收端上的渲染方式");
    rendering_ = picker("rendering", renderingTitle,
                        {qelPick(strings, "Lowest latency (OpenGL)", "延迟最低（OpenGL）"),
                         qelPick(strings, "Less CPU (Metal)", "CPU 占用更少（Metal）")});
    const QString reconnects =
        qelPick(strings, "Changing this reconnects briefly.", "更改后会短暂重新连接。");
    link->addRow(qelFormRow(renderingTitle, reconnects, rendering_));
    const QString pointerTitle = qelPick(strings, "Larger pointer on the receiver", "接收端上使用大指针");
    largerPointer_ = qelRowSwitch("largerPointer", pointerTitle);
    link->addRow(qelFormRow(pointerTitle, reconnects, largerPointer_));
    column().addWidget(link);

    diagnostics_ = new QELDiagnosticsSection(model, strings, actions_.report);
    column().addWidget(diagnostics_);

    auto* console = new QELFormSection;
    auto* open = qelButton(qelPick(strings, "Open…", "打开…"), "openConsole", QELButtonKind::plain, false);
    console->addRow(
        qelFormRow(qelPick(strings, "Full Console", "完整控制台"),
                   qelPick(strings,
                           "The engine’s own console: live data, the cable test, encoding and more "
                           "than one receiver.",
                           "引擎自带的控制台：实时数据、线缆测试、编码和多台接收端。"),
                   open));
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
    if (navigation_.checkSetup()) runCheck();
}

void QELAdvancedSettings::modelChanged() {
    const bool phaseChanged = !(model_.phase() == seenPhase_);
    seenPhase_ = model_.phase();
    if (phaseChanged && checking_ && isVisible()) diagnostics_->showChecks(computeChecks());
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
