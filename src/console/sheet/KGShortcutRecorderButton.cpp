#include "console/sheet/KGShortcutRecorderButton.h"

#include "ui/kit/QELButtons.h"

#include <QApplication>
#include <QKeyEvent>

namespace lumivane {

KGShortcutRecorderButton::KGShortcutRecorderButton(KGInputShortcut shortcut, KGDisplaySenderLanguage language,
                                                   QWidget* parent)
    : QPushButton(parent), shortcut_(shortcut), texts_(language) {
    setObjectName("shortcutRecorder");
    setMinimumWidth(64);
    connect(this, &QPushButton::clicked, this, [this] { recording_ ? stopRecording() : startRecording(); });
    refreshLabel();
}

KGShortcutRecorderButton::~KGShortcutRecorderButton() {
    stopRecording();
}

void KGShortcutRecorderButton::setShortcut(KGInputShortcut shortcut) {
    shortcut_ = shortcut;
    refreshLabel();
}

void KGShortcutRecorderButton::refreshLabel() {
    setText(recording_ ? texts_("sender.input_bindings.record")
                       : QString::fromStdString(shortcut_.displayString()));
    qelSetButtonLook(*this, recording_ ? QELButtonKind::prominent : QELButtonKind::plain, false);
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
    const auto recorded = KGShortcutRecording::shortcutFromX11(key->nativeScanCode(), key->nativeModifiers());
    if (!recorded) return true;
    shortcut_ = *recorded;
    stopRecording();
    if (recorded_) recorded_(shortcut_);
    return true;
}

} // namespace lumivane
