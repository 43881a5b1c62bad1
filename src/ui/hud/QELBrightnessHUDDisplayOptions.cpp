#include "ui/hud/QELBrightnessHUDDisplayOptions.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <optional>

namespace lumivane {

namespace {

// A settings tool that has not answered by then is ended; its key keeps the last answer.
constexpr int kAnswerWithinMilliseconds = 1000;

// One boolean key of the tool's answer; absent when it gave none.
std::optional<bool> flagOf(QProcess& process) {
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (answer == "true") return true;
    if (answer == "false") return false;
    return std::nullopt;
}

} // namespace

struct QELBrightnessHUDDesktopOptions::Questions {
    QELBrightnessHUDDisplayOptions options;
    // The tool's runs still out, one per key.
    std::vector<std::unique_ptr<QProcess>> out;

    // Starts the tool for one key; `take` gets its answer. Never waits for it.
    void ask(const QString& program, const QString& schema, const QString& key,
             std::function<void(bool)> take) {
        auto process = std::make_unique<QProcess>();
        QProcess* asked = process.get();
        QTimer::singleShot(kAnswerWithinMilliseconds, asked, [asked] { asked->kill(); });
        QObject::connect(asked, &QProcess::finished, asked, [this, asked, take = std::move(take)] {
            if (const auto flag = flagOf(*asked)) take(*flag);
            forget(asked);
        });
        QObject::connect(asked, &QProcess::errorOccurred, asked, [this, asked](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) forget(asked);
        });
        out.push_back(std::move(process));
        asked->start(program, {"get", schema, key});
    }

    // Drops a run that ended, once its signal has returned.
    void forget(QProcess* ended) {
        for (auto& process : out)
            if (process.get() == ended) {
                process.release()->deleteLater();
                break;
            }
        std::erase(out, nullptr);
    }
};

QELBrightnessHUDDesktopOptions::QELBrightnessHUDDesktopOptions() : questions_(std::make_shared<Questions>()) {
    current();
}

QELBrightnessHUDDesktopOptions::~QELBrightnessHUDDesktopOptions() {
    // Runs still out end without being waited for: their answers go nowhere.
    for (auto& process : questions_->out) {
        process->disconnect();
        process->kill();
        process.release()->deleteLater();
    }
}

QELBrightnessHUDDisplayOptions QELBrightnessHUDDesktopOptions::current() {
    if (questions_->out.empty()) {
        const QString program = QStandardPaths::findExecutable("gsettings");
        if (!program.isEmpty()) {
            auto* questions = questions_.get();
            questions->ask(program, "org.gnome.desktop.interface", "enable-animations",
                           [questions](bool animations) { questions->options.reduceMotion = !animations; });
            questions->ask(program, "org.gnome.desktop.a11y.interface", "high-contrast",
                           [questions](bool contrast) { questions->options.increaseContrast = contrast; });
        }
    }
    return questions_->options;
}

} // namespace lumivane
