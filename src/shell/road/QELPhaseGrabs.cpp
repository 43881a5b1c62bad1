#include "shell/road/QELPhaseGrabs.h"

#include "model/QELSenderModel.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "shell/QELWindowRegistry.h"
#include "shell/road/QELControlPositions.h"
#include "ui/kit/QELWidgetCapture.h"
#include "ui/main/QELMainView.h"

#include <QBuffer>
#include <QPixmap>

#include <cstdio>

namespace lumivane {

namespace {

// Only letters and digits of a key go into a file name.
std::string fileSafe(const std::string& key) {
    std::string out;
    for (char c : key)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    return out.empty() ? "phase" : out;
}

} // namespace

QELPhaseGrabs::QELPhaseGrabs(QELSenderModel& model, QELWindowRegistry& windows, std::filesystem::path folder)
    : windows_(windows), folder_(std::move(folder)),
      positions_(std::make_unique<QELControlPositions>(folder_ / "screen.txt")) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &QELPhaseGrabs::grab);
    connect(&model, &QELSenderModel::changed, this, &QELPhaseGrabs::modelChanging);
    connect(&windows, &QELWindowRegistry::mainShown, this, &QELPhaseGrabs::mainShown);
}

QELPhaseGrabs::~QELPhaseGrabs() = default;

QWidget* QELPhaseGrabs::shownMainWindow() const {
    QWidget* main = windows_.existing("main");
    return main && main->isVisible() ? main : nullptr;
}

void QELPhaseGrabs::mainShown() {
    runOnNextTurn(this, [this] { check(); });
}

void QELPhaseGrabs::modelChanging() {
    // A phase still waiting for its picture is taken as it is, before the next one replaces it.
    if (settle_.isActive()) {
        settle_.stop();
        grab();
    }
    runOnNextTurn(this, [this] { check(); });
}

void QELPhaseGrabs::check() {
    QWidget* window = shownMainWindow();
    auto* view = window ? window->findChild<QELMainView*>() : nullptr;
    if (view && view->phaseKey() != lastKey_ && !settle_.isActive()) settle_.start();
}

void QELPhaseGrabs::grab() {
    QWidget* window = shownMainWindow();
    auto* view = window ? window->findChild<QELMainView*>() : nullptr;
    if (!view || view->phaseKey() == lastKey_) return;
    lastKey_ = view->phaseKey();
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++count_ % 100);
    const std::filesystem::path stem = folder_ / (std::string(number) + "-" + fileSafe(lastKey_));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    window->grab().save(&buffer, "PNG");
    writeFileAtomically(stem.string() + ".png",
                        std::span(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size())),
                        0600);
    writeFileAtomically(stem.string() + ".txt", visibleTexts(*window), 0600);
}

std::string QELPhaseGrabs::visibleTexts(const QWidget& window) {
    std::string out;
    for (const QString& text : QELWidgetCapture::visibleTexts(window)) {
        const QString line = text.simplified();
        if (!line.isEmpty()) out += line.toStdString() + "\n";
    }
    return out;
}

} // namespace lumivane
