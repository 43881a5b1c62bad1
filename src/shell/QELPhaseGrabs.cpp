#include "shell/QELPhaseGrabs.h"

#include "model/QELSenderModel.h"
#include "platform/AtomicFile.h"
#include "shell/QELScreenMap.h"
#include "shell/QELWindows.h"
#include "support/QELLog.h"
#include "ui/main/QELMainView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextDocument>

#include <cstdio>
#include <vector>

namespace lumivane {

namespace {

QWidget* shownMainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QELWindows::isMainWindow(*top) && top->isVisible()) return top;
    return nullptr;
}

// Only letters and digits of a key go into a file name.
std::string fileSafe(const std::string& key) {
    std::string out;
    for (char c : key)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    return out.empty() ? "phase" : out;
}

} // namespace

std::unique_ptr<QELPhaseGrabs> QELPhaseGrabs::fromEnvironment(QELSenderModel& model) {
    const QString folder = qEnvironmentVariable(kVariable);
    if (folder.isEmpty()) return nullptr;
    std::error_code error;
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error) {
        QELLog::note("[qel] phase grabs: cannot make the folder");
        return nullptr;
    }
    return std::make_unique<QELPhaseGrabs>(model, folder.toStdString());
}

QELPhaseGrabs::QELPhaseGrabs(QELSenderModel& model, std::filesystem::path folder)
    : model_(model), folder_(std::move(folder)),
      map_(std::make_unique<QELScreenMap>(folder_ / "screen.txt")) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, &QELPhaseGrabs::grab);
    // Made before any window, so this runs before the main view swaps to the new phase.
    connect(&model_, &QELSenderModel::changed, this, &QELPhaseGrabs::modelChanging);
}

QELPhaseGrabs::~QELPhaseGrabs() = default;

void QELPhaseGrabs::mainShown() {
    QTimer::singleShot(0, this, &QELPhaseGrabs::check);
}

void QELPhaseGrabs::modelChanging() {
    // A phase still waiting for its picture is taken as it is, before the next one replaces it.
    if (settle_.isActive()) {
        settle_.stop();
        grab();
    }
    QTimer::singleShot(0, this, &QELPhaseGrabs::check);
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
    const auto add = [&out](QString text) {
        text = text.simplified();
        if (!text.isEmpty()) out += text.toStdString() + "\n";
    };
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&window)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            add(button->text().replace("&&", "&"));
        } else if (auto* field = qobject_cast<QLineEdit*>(child)) {
            add(field->text().isEmpty() ? field->placeholderText() : field->text());
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text())) {
                QTextDocument document;
                document.setHtml(label->text());
                add(document.toPlainText());
            } else {
                add(label->text());
            }
        }
    }
    return out;
}

} // namespace lumivane
