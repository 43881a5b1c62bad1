#pragma once
#include "model/QELStrings.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QUrl;

namespace lumivane {

// Which program this is and which version runs, and, while the licence folder exists, a link
// that opens it. Looked up again on every refresh().
class QELAboutView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    struct Sources {
        std::string version;
        std::string build;
        std::function<std::optional<std::filesystem::path>()> licenses;
        std::function<void(const QUrl&)> openUrl;
        // Shows a Done button that calls it.
        std::function<void()> dismiss;
        static Sources standard();
    };

    QELAboutView(QELStrings strings, Sources sources, QWidget* parent = nullptr);

    static QString versionLine(const QELStrings& strings, const std::string& version,
                               const std::string& build);
    void refresh();
    void setStrings(QELStrings strings);
    const QELStrings& strings() const { return strings_; }

private:
    QELStrings strings_;
    Sources sources_;
};

} // namespace lumivane
