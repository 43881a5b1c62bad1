#include "console/sheet/KGSheetConnection.h"

#include "console/sheet/KGSheetTexts.h"
#include "model/KGConsoleModel.h"
#include "model/QELTexts.h"
#include "ui/kit/QELLabels.h"
#include "ui/kit/QELPicker.h"

#include <QFontDatabase>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumivane {

namespace {

QComboBox* picker(const char* name) {
    auto* box = new QELPicker;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(18);
    box->setMinimumWidth(QELSettingRow::kControlWidth);
    return box;
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

KGSheetConnection::KGSheetConnection(KGConsoleModel& model, std::string sessionID, QWidget* parent)
    : QWidget(parent), model_(model), sessionID_(std::move(sessionID)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    transport_ = picker("transport");
    interface_ = picker("localInterface");
    receiver_ = picker("discoveredReceiver");
    address_ = new QLineEdit;
    address_->setObjectName("receiverAddress");
    address_->setPlaceholderText(KGSheetTexts::kAddressPrompt);
    address_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    address_->setMinimumWidth(QELSettingRow::kControlWidth);
    transportRow_ = new QELSettingRow("transportRow", transport_, this);
    interfaceRow_ = new QELSettingRow("interfaceRow", interface_, this);
    receiverRow_ = new QELSettingRow("receiverRow", receiver_, this);
    addressRow_ = new QELSettingRow("addressRow", address_, this);
    for (QWidget* row : {transportRow_, interfaceRow_, receiverRow_, addressRow_})
        column->addWidget(row);
    addressRefused_ =
        qelPlainLabel("addressTooLong", qelFont(QELTextStyle::caption), QELPalette::Role::warning, this);
    addressRefused_->setWordWrap(true);
    addressRefused_->hide();
    column->addWidget(addressRefused_);

    // A choice only stores its tag; what follows from it is the model's business.
    connect(transport_, &QComboBox::activated, this, [this](int index) {
        model_.setTransport(sessionID_, transport_->itemData(index).toString().toStdString());
    });
    connect(interface_, &QComboBox::activated, this, [this](int index) {
        model_.setLocalInterface(sessionID_, interface_->itemData(index).toString().toStdString());
    });
    connect(receiver_, &QComboBox::activated, this, [this](int index) {
        model_.setSelectedReceiver(sessionID_, receiver_->itemData(index).toString().toStdString());
    });
    // Each keystroke stores the whole text as typed: no trimming, no commit step. An edit past the
    // longest address (a paste of something else, most likely) is not cut to fit, which would
    // store a part of it as if it were an address: the field goes back and says why. An edit that
    // shortens the text is always taken, so an address stored longer than that can be shortened.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const bool tooLong = text.size() > static_cast<qsizetype>(kConsoleMaxAddressLength) &&
                             text.size() >= takenAddress_.size();
        addressRefused_->setVisible(tooLong);
        if (tooLong) {
            addressRefused_->setText(
                KGSheetTexts::addressTooLong(model_.language(), kConsoleMaxAddressLength));
            const QSignalBlocker blocker(address_);
            address_->setText(takenAddress_);
            return;
        }
        takenAddress_ = text;
        model_.setReceiverAddress(sessionID_, text.toStdString());
    }); // Drawn at once, so the widgets a drawing makes come in the focus order of the sheet's build.
    if (const auto settings = model_.sessionSettings(sessionID_)) refresh(*settings);
}

void KGSheetConnection::fill(QComboBox& box, const Options& options, const QString& chosen) {
    const QSignalBlocker blocker(box);
    bool same = box.count() == static_cast<int>(options.size());
    for (int i = 0; same && i < box.count(); ++i)
        same = box.itemText(i) == options[i].first && box.itemData(i).toString() == options[i].second;
    if (!same) {
        box.clear();
        for (const auto& [text, tag] : options)
            box.addItem(text, tag);
    }
    // A value no option carries shows no choice and stays stored.
    int index = -1;
    for (int i = 0; i < box.count(); ++i)
        if (box.itemData(i).toString() == chosen) {
            index = i;
            break;
        }
    box.setCurrentIndex(index);
}

void KGSheetConnection::refresh(const KGConsoleSessionSettings& settings) {
    const auto language = model_.language();
    transportRow_->setTexts(KGSheetTexts::transportTitle(language), KGSheetTexts::transportDetails(language));
    interfaceRow_->setTexts(KGSheetTexts::interfaceTitle(language), KGSheetTexts::interfaceDetails(language));
    receiverRow_->setTexts(QELTexts(language)("sender.label.discovered_receiver"),
                           KGSheetTexts::receiverDetails(language));
    addressRow_->setTexts(QELTexts(language)("sender.label.receiver_ip"),
                          KGSheetTexts::addressDetails(language));
    if (!addressRefused_->isHidden())
        addressRefused_->setText(KGSheetTexts::addressTooLong(language, kConsoleMaxAddressLength));

    const auto options = [](Options shown, const std::vector<KGConsoleOption>& offered) {
        for (const auto& option : offered)
            shown.emplace_back(fromUtf8(option.text), fromUtf8(option.tag));
        return shown;
    };
    fill(*transport_, options({}, settings.transports), fromUtf8(settings.transport));
    fill(*interface_,
         options({{QELTexts(language)("sender.option.not_detected"), QString()}}, settings.interfaces),
         fromUtf8(settings.localInterfaceIP));
    fill(*receiver_,
         options({{QELTexts(language)("sender.option.manual_entry"), QString()}}, settings.receivers),
         fromUtf8(settings.selectedReceiverID));

    const QString address = fromUtf8(settings.receiverIP);
    takenAddress_ = address;
    if (address_->text() != address) {
        const QSignalBlocker blocker(address_);
        address_->setText(address);
    }

    const bool locked = settings.connected || settings.streaming;
    for (QWidget* control : {static_cast<QWidget*>(transport_), static_cast<QWidget*>(interface_),
                             static_cast<QWidget*>(receiver_), static_cast<QWidget*>(address_)})
        control->setEnabled(!locked);
}

} // namespace lumivane
