#pragma once
#include "session/KGInputBinding.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QPushButton>

#include <functional>

namespace lumivane {

// A button that shows a shortcut and records a new one: click it, then press the combination.
// Keys are read by their X key code through the wire's key table and the X modifier state, never
// by Qt's key, so a shortcut means the same key on any layout. Modifier keys alone are ignored;
// Escape is recorded like any key; clicking again stops without a change, and so does hiding.
// While recording, every key press goes to the recorder and no further.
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

    // The shortcut bits (Control 1, Alt 2, Shift 4, Super 8) of an X key event's state.
    static uint32_t modifiersFromX11State(uint32_t state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    void refreshLabel();

    KGInputShortcut shortcut_;
    KGDisplaySenderLanguage language_;
    bool recording_ = false;
    bool monitoring_ = false;
    std::function<void(const KGInputShortcut&)> recorded_;
};

} // namespace lumivane
