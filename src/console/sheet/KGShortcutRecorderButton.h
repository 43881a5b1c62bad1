#pragma once
#include "model/KGShortcutRecording.h"
#include "model/QELTexts.h"

#include <QPushButton>

#include <functional>

namespace lumivane {

// A button that shows a shortcut and records a new one: click it, then press the combination.
// Keys are read as KGShortcutRecording says (the X key code and state, never Qt's key). Modifier
// keys alone are ignored;
// Escape is recorded like any key; clicking again stops without a change, and so does hiding.
// While recording, every key press goes to the recorder and no further, and the button takes the
// prominent look.
class KGShortcutRecorderButton final : public QPushButton {
public:
    KGShortcutRecorderButton(KGInputShortcut shortcut, KGDisplaySenderLanguage language,
                             QWidget* parent = nullptr);
    ~KGShortcutRecorderButton() override;

    const KGInputShortcut& shortcut() const { return shortcut_; }
    // Shows another shortcut (no notification).
    void setShortcut(KGInputShortcut shortcut);
    // Called with each recorded shortcut.
    void onRecorded(std::function<void(const KGInputShortcut&)> recorded) { recorded_ = std::move(recorded); }
    bool recording() const { return recording_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    void refreshLabel();

    KGInputShortcut shortcut_;
    QELTexts texts_;
    bool recording_ = false;
    bool monitoring_ = false;
    std::function<void(const KGInputShortcut&)> recorded_;
};

} // namespace lumivane
