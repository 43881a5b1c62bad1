#include "UiTestKit.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QWheelEvent>

namespace lumivane::testkit {

bool turnWheel(QWidget& widget, int notches) {
    const QPointF middle = QRectF(widget.rect()).center();
    QWheelEvent wheel(middle, widget.mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setAccepted(false);
    QApplication::sendEvent(&widget, &wheel);
    return wheel.isAccepted();
}

bool hasContent(const QImage& image) {
    const QRgb corner = image.pixel(0, image.height() - 1);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != corner) ++differing;
    return differing > 500;
}

QStringList cutTexts(QWidget& root) {
    QStringList out;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->objectName() == "announcement")
            continue;
        const QRect inside = label->contentsRect();
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 1) out << label->text();
        } else if (label->textFormat() == Qt::PlainText &&
                   label->fontMetrics().horizontalAdvance(label->text()) > inside.width()) {
            out << label->text();
        }
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        if (button->sizeHint().width() > button->width() + 1) out << button->text();
    }
    return out;
}

QStringList roomyTexts(QWidget& root) {
    QStringList out;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || !label->wordWrap()) continue;
        const int needs = label->heightForWidth(label->width());
        if (label->height() > needs + label->fontMetrics().lineSpacing())
            out << QString("%1 (%2 high, needs %3)").arg(label->text()).arg(label->height()).arg(needs);
    }
    return out;
}

QELMainActions PressLog::actions() {
    QELMainActions a;
    auto note = [this](std::string call) { calls.push_back(std::move(call)); };
    a.openAbout = [note] { note("openAbout"); };
    a.showAdvancedSettings = [note](bool check) {
        note(std::string("showAdvancedSettings:") + (check ? "true" : "false"));
    };
    a.openUrl = [note](const QUrl& url) { note("openUrl:" + url.toLocalFile().toStdString()); };
    a.requestScreenRecording = [note] { note("requestScreenRecording"); };
    a.restartAfterPermissionChange = [note] { note("restartAfterPermissionChange"); };
    a.connect = [note](const QELReceiver& r) { note("connect:" + r.id); };
    a.disconnect = [note](bool byPerson) {
        note(std::string("disconnect:") + (byPerson ? "true" : "false"));
    };
    a.openDisplaySettings = [note] { note("openDisplaySettings"); };
    a.setAllowUnencrypted = [note](bool v) {
        note(std::string("setAllowUnencrypted:") + (v ? "true" : "false"));
    };
    a.setLaunchAtLogin = [note](bool v) { note(std::string("setLaunchAtLogin:") + (v ? "true" : "false")); };
    a.openLoginItemsSettings = [note] { note("openLoginItemsSettings"); };
    a.submitCode = [note](const std::string& code) { note("submitCode:" + code); };
    a.retrySecurely = [note] { note("retrySecurely"); };
    a.forgetThisIMac = [note] { note("forgetThisIMac"); };
    a.connectUnencrypted = [note] { note("connectUnencrypted"); };
    return a;
}

double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QELReceiver receiver(const std::string& name, const std::string& detail) {
    QELReceiver r;
    r.id = "receiver:" + name;
    r.name = name;
    r.detail = detail;
    return r;
}

} // namespace lumivane::testkit
