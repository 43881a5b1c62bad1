#include "intents/QELIntentAdaptor.h"

#include "intents/QELIntentBridge.h"
#include "intents/QELIntentChoices.h"
#include "intents/QELIntents.h"
#include "platform/UnifiedLog.h"
#include "support/QELLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>

namespace lumivane {

namespace {

void answer(QDBusConnection bus, const QDBusMessage& call, const QELIntentResult& result, bool withText) {
    if (result.failure)
        bus.send(call.createErrorReply(QELIntentAdaptor::kFailed,
                                       QString::fromStdString(result.failure->sentence)));
    else if (withText)
        bus.send(call.createReply(QString::fromStdString(result.text)));
    else
        bus.send(call.createReply());
}

// Runs on after the slot returned; the reply goes out once the intent ends.
QCoro::Task<> answerLater(QCoro::Task<QELIntentResult> run, QDBusConnection bus, QDBusMessage call,
                          bool withText) {
    const QELIntentResult result = co_await std::move(run);
    answer(bus, call, result, withText);
}

// Every argument is bounded before anything reads it further: a caller on the bus can send
// messages of many megabytes, and each call would otherwise be matched, logged and answered in full.
bool withinBounds(const QString& text) {
    // UTF-16 units never outnumber UTF-8 bytes: the cheap test first, the exact one near the bound.
    if (text.size() > static_cast<qsizetype>(QELIntentAdaptor::kMaxNameBytes)) return false;
    return text.toUtf8().size() <= static_cast<qsizetype>(QELIntentAdaptor::kMaxNameBytes);
}

QString boundsSentence(const char* what) {
    return QString::fromStdString(std::string(what) + " is longer than " +
                                  std::to_string(QELIntentAdaptor::kMaxNameBytes) + " bytes.");
}

// False, with InvalidArgs sent, when the argument is past its bound.
bool boundedOrAnswer(QDBusConnection bus, const QDBusMessage& call, const char* what, const QString& text) {
    if (withinBounds(text)) return true;
    bus.send(call.createErrorReply(QELIntentAdaptor::kInvalidArgs, boundsSentence(what)));
    return false;
}

void note(const char* method, const QString& argument = {}) {
    std::string line = std::string("[intents] ") + method;
    if (!argument.isNull()) line += " " + logSafeField(argument.toStdString());
    QELLog::note(line);
}

// The model, or the still-starting failure sent as the answer. Nothing reads the caller's
// argument before this.
QELSenderModel* readyOrAnswer(QDBusConnection bus, const QDBusMessage& call) {
    auto ready = QELIntentBridge::readyModel();
    if (!ready) answer(bus, call, {ready.failure, {}}, false);
    return ready.model;
}

template <class Value>
std::optional<Value> choiceOrAnswer(QDBusConnection bus, const QDBusMessage& call, const char* what,
                                    std::span<const QELIntentChoice<Value>> cases, const QString& name) {
    if (auto value = QELIntentChoices::named(cases, name.toStdString())) return value;
    bus.send(call.createErrorReply(
        QELIntentAdaptor::kInvalidArgs,
        QString::fromStdString(std::string("Unknown ") + what +
                               ". Choose one of: " + QELIntentChoices::names(cases) + ".")));
    return std::nullopt;
}

QELIntentEntityList onTheWire(const std::vector<QELIMacEntity>& entities) {
    QELIntentEntityList out;
    for (const auto& e : entities)
        out.push_back(
            {QString::fromStdString(e.id), QString::fromStdString(e.name), QString::fromStdString(e.detail)});
    return out;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const QELIntentEntity& entity) {
    argument.beginStructure();
    argument << entity.id << entity.name << entity.detail;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, QELIntentEntity& entity) {
    argument.beginStructure();
    argument >> entity.id >> entity.name >> entity.detail;
    argument.endStructure();
    return argument;
}

bool QELIntentAdaptor::registerOnSessionBus(QObject* owner, std::string& reason) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reason = "no session bus";
        return false;
    }
    auto* host = new QObject(owner);
    new QELIntentAdaptor(host, bus);
    if (!bus.registerObject(kPath, host)) {
        reason = "the object path is taken";
        delete host;
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed =
        bus.interface()->registerService(kService, QDBusConnectionInterface::QueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid() || claimed.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        reason = "cannot claim the name " + std::string(kService) + ": " +
                 logSafeField(claimed.error().message().toStdString());
        bus.unregisterObject(kPath);
        delete host;
        return false;
    }
    if (claimed.value() == QDBusConnectionInterface::ServiceQueued)
        QELLog::note("[intents] the name " + std::string(kService) +
                     " is still held by an instance that is quitting: taking it once it goes");
    return true;
}

void QELIntentAdaptor::leaveSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) bus.unregisterService(kService);
}

QELIntentAdaptor::QELIntentAdaptor(QObject* host, QDBusConnection bus)
    : QDBusAbstractAdaptor(host), bus_(bus) {
    qDBusRegisterMetaType<QELIntentEntity>();
    qDBusRegisterMetaType<QELIntentEntityList>();
}

void QELIntentAdaptor::UseAsDisplay(const QString& receiver, const QDBusMessage& call) {
    call.setDelayedReply(true);
    auto* model = readyOrAnswer(bus_, call);
    if (!model || !boundedOrAnswer(bus_, call, "The receiver", receiver)) return;
    note("UseAsDisplay", receiver);
    std::optional<std::string> key;
    if (!receiver.isEmpty()) key = receiver.toStdString();
    answerLater(QELIntents::useAsDisplay(*model, key), bus_, call, false);
}

void QELIntentAdaptor::Disconnect(const QDBusMessage& call) {
    call.setDelayedReply(true);
    auto* model = readyOrAnswer(bus_, call);
    if (!model) return;
    note("Disconnect");
    answer(bus_, call, QELIntents::disconnect(*model), false);
}

void QELIntentAdaptor::SetPicture(const QString& picture, const QDBusMessage& call) {
    call.setDelayedReply(true);
    auto* model = readyOrAnswer(bus_, call);
    if (!model || !boundedOrAnswer(bus_, call, "The picture", picture)) return;
    note("SetPicture", picture);
    const QString name = picture.isEmpty() ? QString::fromUtf8(QELIntentChoices::kDefaultPicture) : picture;
    auto preset = choiceOrAnswer(bus_, call, "picture", QELIntentChoices::pictures(), name);
    if (!preset) return;
    answerLater(QELIntents::setPicture(*model, *preset), bus_, call, false);
}

void QELIntentAdaptor::SetSound(const QString& sound, const QDBusMessage& call) {
    call.setDelayedReply(true);
    auto* model = readyOrAnswer(bus_, call);
    if (!model || !boundedOrAnswer(bus_, call, "The sound choice", sound)) return;
    note("SetSound", sound);
    if (auto value = choiceOrAnswer(bus_, call, "sound", QELIntentChoices::sounds(), sound))
        answer(bus_, call, QELIntents::setSound(*model, *value), false);
}

void QELIntentAdaptor::SetDisplayMode(const QString& mode, const QDBusMessage& call) {
    call.setDelayedReply(true);
    auto* model = readyOrAnswer(bus_, call);
    if (!model || !boundedOrAnswer(bus_, call, "The display mode", mode)) return;
    note("SetDisplayMode", mode);
    if (auto value = choiceOrAnswer(bus_, call, "display mode", QELIntentChoices::displayModes(), mode))
        answer(bus_, call, QELIntents::setDisplayMode(*model, *value), false);
}

void QELIntentAdaptor::SetInput(const QString& input, const QDBusMessage& call) {
    call.setDelayedReply(true);
    auto* model = readyOrAnswer(bus_, call);
    if (!model || !boundedOrAnswer(bus_, call, "The keyboard and mouse choice", input)) return;
    note("SetInput", input);
    if (auto value =
            choiceOrAnswer(bus_, call, "keyboard and mouse choice", QELIntentChoices::inputs(), input))
        answer(bus_, call, QELIntents::setInput(*model, *value), false);
}

QString QELIntentAdaptor::ReadStatus(const QDBusMessage& call) {
    call.setDelayedReply(true);
    if (auto* model = readyOrAnswer(bus_, call))
        answerLater(QELIntents::readStatus(*model), bus_, call, true);
    return {}; // the delayed reply carries the answer
}

QELIntentEntityList QELIntentAdaptor::Entities(const QStringList& ids, const QDBusMessage& call) {
    const bool tooMany = ids.size() > static_cast<qsizetype>(kMaxListEntries);
    bool tooLong = false;
    for (qsizetype i = 0; !tooMany && !tooLong && i < ids.size(); ++i)
        tooLong = !withinBounds(ids[i]);
    if (tooMany || tooLong) {
        call.setDelayedReply(true);
        bus_.send(call.createErrorReply(
            kInvalidArgs, tooMany ? QString::fromStdString("More than " + std::to_string(kMaxListEntries) +
                                                           " receivers asked for.")
                                  : boundsSentence("A receiver id")));
        return {};
    }
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    for (const auto& id : ids)
        keys.push_back(id.toStdString());
    return onTheWire(QELIntents::entities(keys));
}

QELIntentEntityList QELIntentAdaptor::SuggestedEntities() {
    return onTheWire(QELIntents::suggestedEntities());
}

} // namespace lumivane
