#pragma once
#include "platform/Pasteboard.h"

#include <QObject>

namespace lumivane {

// The desktop's clipboard through QClipboard. Qt keeps no change count, so this one counts every
// dataChanged signal (ours and other programs') itself.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // None without a graphical application (QGuiApplication) to reach the clipboard through.
    static std::shared_ptr<QtPasteboard> make();
    QtPasteboard();

    int64_t changeCount() override { return changeCount_; }
    std::optional<std::string> string() override;
    void setString(const std::string& text) override;

private:
    int64_t changeCount_ = 0;
};

} // namespace lumivane
