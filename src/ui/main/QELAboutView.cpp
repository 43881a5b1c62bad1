#include "ui/main/QELAboutView.h"

#include "LumivaneVersion.h"
#include "model/QELTexts.h"
#include "ui/kit/QELButtons.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/main/QELLicenses.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace lumivane {

QELAboutView::Sources QELAboutView::Sources::standard() {
    return {LUMIVANE_VERSION_STRING, LUMIVANE_BUILD_STRING, [] { return QELLicenses::folder(); },
            [](const QUrl& url) { QDesktopServices::openUrl(url); }, nullptr};
}

QString QELAboutView::versionLine(const QELStrings& strings, const std::string& version,
                                  const std::string& build) {
    // The program on this computer, not the receiver's.
    return QELTexts::englishOrChinese(strings.zh)(
        "main.about.version_line",
        {{"version", version.empty() ? "0" : version}, {"build", build.empty() ? "?" : build}});
}

QELAboutView::QELAboutView(QELStrings strings, Sources sources, QWidget* parent)
    : QWidget(parent), strings_(strings), sources_(std::move(sources)) {
    setObjectName("aboutView");
    setFixedWidth(kWidth);
    refresh();
}

void QELAboutView::setStrings(QELStrings strings) {
    strings_ = strings;
    refresh();
}

void QELAboutView::refresh() {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    delete layout();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* icon = new QLabel;
    icon->setObjectName("appIcon");
    icon->setFixedSize(48, 48);
    if (const QIcon app = QApplication::windowIcon(); !app.isNull()) icon->setPixmap(app.pixmap(48, 48));
    titleRow->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = qelLabel(QELStrings::appName, QELTextStyle::title3, false, false);
    name->setObjectName("productName");
    names->addWidget(name);
    auto* version =
        qelLabel(versionLine(strings_, sources_.version, sources_.build), QELTextStyle::callout, true, true);
    version->setObjectName("versionLine");
    names->addWidget(version);
    titleRow->addLayout(names, 1);
    column->addLayout(titleRow);

    if (const auto folder = sources_.licenses ? sources_.licenses() : std::nullopt) {
        auto* link = qelButton(QELTexts::englishOrChinese(strings_.zh)("main.about.licenses"), "licenses",
                               QELButtonKind::link, false);
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder->string()));
        connect(link, &QPushButton::clicked, this, [open = sources_.openUrl, url] {
            if (open) open(url);
        });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    if (sources_.dismiss) {
        auto* done = qelButton(QELTexts::englishOrChinese(strings_.zh)("main.about.done"), "done",
                               QELButtonKind::prominent, false);
        connect(done, &QPushButton::clicked, this, [dismiss = sources_.dismiss] { dismiss(); });
        bindDefaultKey(*done, *done); // goes with the button on the next refresh
        column->addWidget(done, 0, Qt::AlignRight);
    }
}

} // namespace lumivane
