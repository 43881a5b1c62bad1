#pragma once
#include "ui/main/QELPhasePage.h"

#include <QColor>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumivane {

class QELNote;
class QELPhaseLayout;
class QELPhaseText;
class QELProgressLine;
class QELSymbol;

// The view of the security phase: the code entry, checking, asking for a new code, the lock
// countdown, a refusal and the receiver that cannot encrypt. It decides nothing about pairing: it
// shows the state and hands every answer to the model. Every screen is the same frame with other
// slots showing. The typed code lives only in its field, which stays while the code entry does and
// is emptied when the page's key goes.
class QELPairingView final : public QELPhasePage {
    Q_OBJECT
public:
    explicit QELPairingView(const QELMainContext& context, QWidget* parent = nullptr);
    ~QELPairingView() override;

    void refresh() override;
    void leave() override;

    // The screen now shown: "entry", "checking", "requesting", "locked", "refused", "legacy", "empty".
    const std::string& screen() const { return screen_; }
    QLineEdit& field() const { return *field_; }
    bool sent() const { return sent_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What one screen shows in the page's slots; an empty text hides its slot.
    struct Screen {
        QString symbol = "lock.shield";
        std::optional<QColor> tint;
        QString title;
        QString note;
        QString text;
        QString progress;
        bool countdown = false;
        bool entry = false;
        QPushButton* action = nullptr; // beside Cancel
    };

    std::string screenKey() const;
    Screen screenNow();
    Screen codeEntry() const;
    Screen legacy(bool previouslyPaired) const;
    void present(const Screen& screen);
    void retitleButtons();
    void appear();
    void takeFocus();
    void edited(const QString& text);
    void submit();
    void setQuietly(const QString& text);
    void tick();

    QELPhaseLayout* layout_;
    QELSymbol* symbol_;
    QLabel* countdown_;
    QELNote* note_;
    QELPhaseText* text_;
    QELProgressLine* progress_;
    QLineEdit* field_;
    QPushButton* pair_;
    QPushButton* settings_;
    QPushButton* tryAgain_;
    QPushButton* forget_;
    QPushButton* connectAnyway_;
    QPushButton* cancel_;
    std::string shownKey_;
    std::string screen_;
    bool sent_ = false;
    bool quiet_ = false;
    // The field is to take the keyboard focus as soon as it is on screen.
    bool focusWanted_ = false;
    QTimer tick_;
    std::chrono::system_clock::time_point lockEnd_;
};

} // namespace lumivane
