#include "input/editor/KGShortcutRecorderButton.h"

#include "platform/MacKeyCodes.h"
#include "support/KGLocalizationStore.h"

#include <QApplication>
#include <QKeyEvent>

namespace lumivane {

namespace {
constexpr uint32_t kXShift = 0x1, kXControl = 0x4, kXAlt = 0x8, kXSuper = 0x40;
} // namespace

KGShortcutRecorderButton::KGShortcutRecorderButton(KGInputShortcut shortcut, KGDisplaySenderLanguage language,
                                                   QWidget* parent)
    : QPushButton(parent), shortcut_(shortcut), language_(language) {
    setObjectName("shortcutRecorder");
    setMinimumWidth(64);
    connect(this, &QPushButton::clicked, this, [this] { recording_ ? stopRecording() : startRecording(); });
    refreshLabel();
}

KGShortcutRecorderButton::~KGShortcutRecorderButton() {
    stopRecording();
}

uint32_t KGShortcutRecorderButton::modifiersFromX11State(uint32_t state) {
    uint32_t bits = 0;
    if (state & kXControl) bits |= 1;
    if (state & kXAlt) bits |= 2;
    if (state & kXShift) bits |= 4;
    if (state & kXSuper) bits |= 8;
    return bits;
}

void KGShortcutRecorderButton::setShortcut(KGInputShortcut shortcut) {
    shortcut_ = shortcut;
    refreshLabel();
}

void KGShortcutRecorderButton::refreshLabel() {
    const std::string text =
        recording_ ? KGLocalizationStore::shared().string("sender.input_bindings.record", language_)
                   : shortcut_.displayString();
    setText(QString::fromStdString(text));
    // The accent colour while recording.
    setStyleSheet(recording_
                      ? "QPushButton { color: palette(highlighted-text); background: palette(highlight); }"
                      : QString());
}

void KGShortcutRecorderButton::startRecording() {
    recording_ = true;
    if (!monitoring_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        monitoring_ = true;
    }
    refreshLabel();
}

void KGShortcutRecorderButton::stopRecording() {
    if (monitoring_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    monitoring_ = false;
    if (!recording_) return;
    recording_ = false;
    refreshLabel();
}

void KGShortcutRecorderButton::hideEvent(QHideEvent* event) {
    stopRecording();
    QPushButton::hideEvent(event);
}

bool KGShortcutRecorderButton::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_ || event->type() != QEvent::KeyPress) return QPushButton::eventFilter(watched, event);
    // A window passes a press on to its focus widget; swallowing its copy takes the press once.
    auto* key = static_cast<QKeyEvent*>(event);
    auto code = MacKeyCodes::macKeyCode(uint8_t(key->nativeScanCode()));
    if (!code || (*code >= 54 && *code <= 62)) return true;
    shortcut_ = KGInputShortcut{*code, modifiersFromX11State(key->nativeModifiers())};
    stopRecording();
    if (recorded_) recorded_(shortcut_);
    return true;
}

} // namespace lumivane
