#pragma once
#include "ui/main/QELPhasePage.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumivane {

// The view of the security phase: the code entry, checking, asking for a new code, the lock
// countdown, a refusal and the receiver that cannot encrypt. It decides nothing about pairing: it
// shows the state and hands every answer to the model. The typed code lives only in its field,
// which stays while the code entry does and is emptied when this view goes away.
class QELPairingView final : public QELPhasePage {
    Q_OBJECT
public:
    explicit QELPairingView(const QELMainContext& context, QWidget* parent = nullptr);
    ~QELPairingView() override;

    void refresh() override;
    void retranslate() override;

    // The screen now shown: "entry", "checking", "requesting", "locked", "refused", "legacy", "empty".
    const std::string& screen() const { return screen_; }
    QLineEdit& field() const { return *field_; }
    bool sent() const { return sent_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string screenKey() const;
    void labelField();
    void rebuild();
    QWidget* build();
    QWidget* codeEntry();
    QWidget* requestingCode(const QString& after);
    QWidget* checking();
    QWidget* locked(int64_t seconds);
    QWidget* notice(const QString& symbol, const QString& title, const QString& message, QPushButton* action);
    QWidget* legacy(bool previouslyPaired);
    QPushButton* cancelButton(QWidget& scope);
    void appear();
    void takeFocus();
    void edited(const QString& text);
    void submit();
    void setQuietly(const QString& text);
    void tick();

    const QELMainContext& context_;
    QLineEdit* field_;
    QPointer<QPushButton> pair_;
    QPointer<QLabel> countdown_;
    QWidget* content_ = nullptr;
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
