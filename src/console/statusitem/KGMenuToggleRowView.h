#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QLabel;

namespace lumivane {

// One toggle of a menu's toggle row.
struct KGMenuToggleSpec {
    QString symbol;
    QString title;
    QString stateText;
    bool isOn = false;
    std::function<void(bool)> onToggle;
};

// A menu row of round toggle buttons, each with its caption and its state word under it, in
// columns of equal width. A tap flips the button's look, its checked state and its word at once,
// then reports the new state.
class KGMenuToggleRowView final : public QWidget {
public:
    static constexpr int kHeight = 83;
    static constexpr int kButtonSize = 38;

    KGMenuToggleRowView(std::vector<KGMenuToggleSpec> specs, int width, int leadingInset,
                        QWidget* parent = nullptr);

    // Tapping the button at `index`; an index outside the specs is ignored.
    void tapped(int index);
    bool isOn(int index) const;
    const std::vector<QAbstractButton*>& buttons() const { return buttons_; }
    QLabel* stateField(int index) const;

    QString onWord = "On";
    QString offWord = "Off";

private:
    void build(int width, int leadingInset);
    void applyStyle(QAbstractButton& button, bool on);

    std::vector<QAbstractButton*> buttons_;
    std::vector<QLabel*> stateFields_;
    std::vector<KGMenuToggleSpec> specs_;
    std::map<int, bool> states_;
};

} // namespace lumivane
