#include "console/sheet/KGSheetConnection.h"

#include "console/sheet/KGSheetTexts.h"
#include "model/QELTexts.h"
#include "service/KGLocalLinkInterface.h"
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
    box->setMinimumWidth(KGSheetRow::kControlWidth);
    return box;
}

QString tagOf(KGTransportKind kind) {
    return QString::fromUtf8(rawValue(kind).data(), static_cast<int>(rawValue(kind).size()));
}

} // namespace

KGSheetConnection::KGSheetConnection(KGDisplaySenderService& service, KGDisplaySenderSession& session,
                                     QWidget* parent)
    : QWidget(parent), service_(service), session_(session), seenTransport_(session.transportKind()),
      seenReceiverID_(session.selectedReceiverID()) {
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
    address_->setMinimumWidth(KGSheetRow::kControlWidth);
    transportRow_ = new KGSheetRow("transportRow", transport_, this);
    interfaceRow_ = new KGSheetRow("interfaceRow", interface_, this);
    receiverRow_ = new KGSheetRow("receiverRow", receiver_, this);
    addressRow_ = new KGSheetRow("addressRow", address_, this);
    for (QWidget* row : {transportRow_, interfaceRow_, receiverRow_, addressRow_})
        column->addWidget(row);

    // A choice only stores its tag; what follows from it is react()'s business.
    connect(transport_, &QComboBox::activated, this, [this](int index) {
        if (auto kind = fromRawValue<KGTransportKind>(transport_->itemData(index).toString().toStdString()))
            session_.setTransportKind(*kind);
    });
    connect(interface_, &QComboBox::activated, this, [this](int index) {
        session_.setLocalInterfaceIP(interface_->itemData(index).toString().toStdString());
    });
    connect(receiver_, &QComboBox::activated, this, [this](int index) {
        session_.setSelectedReceiverID(receiver_->itemData(index).toString().toStdString());
    });
    // Each keystroke stores the whole text as typed: no trimming, no commit step.
    connect(address_, &QLineEdit::textEdited, this,
            [this](const QString& text) { session_.setReceiverIP(text.toStdString()); });
    refresh();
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

void KGSheetConnection::refresh() {
    const auto language = service_.language();
    const auto text = [](std::string_view s) {
        return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
    };
    transportRow_->setTexts(KGSheetTexts::transportTitle(language), KGSheetTexts::transportDetails(language));
    interfaceRow_->setTexts(KGSheetTexts::interfaceTitle(language), KGSheetTexts::interfaceDetails(language));
    receiverRow_->setTexts(QELTexts(language)("sender.label.discovered_receiver"),
                           KGSheetTexts::receiverDetails(language));
    addressRow_->setTexts(QELTexts(language)("sender.label.receiver_ip"),
                          KGSheetTexts::addressDetails(language));

    Options transports;
    for (KGTransportKind kind : service_.availableTransportKinds())
        transports.emplace_back(text(title(kind, language)), tagOf(kind));
    fill(*transport_, transports, tagOf(session_.transportKind()));

    Options interfaces{{QELTexts(language)("sender.option.not_detected"), QString()}};
    for (const auto& local : service_.availableInterfaces(session_.transportKind()))
        interfaces.emplace_back(QString::fromStdString(local.name + " · " + local.ip + " · ") +
                                    text(title(local.transportKind, language)),
                                QString::fromStdString(local.ip));
    fill(*interface_, interfaces, QString::fromStdString(session_.localInterfaceIP()));

    Options receivers{{QELTexts(language)("sender.option.manual_entry"), QString()}};
    for (const auto& found : service_.discoveredReceivers())
        receivers.emplace_back(QString::fromStdString(found.displayText()),
                               QString::fromStdString(found.stableIdentity()));
    fill(*receiver_, receivers, QString::fromStdString(session_.selectedReceiverID()));

    const QString address = QString::fromStdString(session_.receiverIP());
    if (address_->text() != address) {
        const QSignalBlocker blocker(address_);
        address_->setText(address);
    }

    const bool locked = session_.isConnected() || session_.isStreaming();
    for (QWidget* control : {static_cast<QWidget*>(transport_), static_cast<QWidget*>(interface_),
                             static_cast<QWidget*>(receiver_), static_cast<QWidget*>(address_)})
        control->setEnabled(!locked);
}

void KGSheetConnection::react() {
    // The seen values move first: the service's follow-up writes the session again, and those
    // nested changes must not run it a second time.
    if (session_.transportKind() != seenTransport_) {
        seenTransport_ = session_.transportKind();
        service_.transportDidChange(session_);
    }
    if (session_.selectedReceiverID() != seenReceiverID_) {
        seenReceiverID_ = session_.selectedReceiverID();
        const std::string wanted = seenReceiverID_;
        for (const auto& found : service_.discoveredReceivers()) {
            const std::string identity =
                !found.receiverID.empty() ? "receiver:" + found.receiverID : "service:" + found.serviceName;
            if (identity != wanted) continue;
            // A copy: applying the receiver may change the service's list under us.
            const KGDiscoveredReceiver chosen = found;
            service_.applyDiscoveredReceiver(chosen, session_);
            break;
        }
    }
}

} // namespace lumivane
