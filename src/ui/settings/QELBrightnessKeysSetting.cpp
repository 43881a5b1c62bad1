#include "ui/settings/QELBrightnessKeysSetting.h"

#include "model/QELBrightness.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivane {

namespace {

QLabel* caption(const std::string& text, QWidget* parent, bool secondary) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // The windows' fonts are sized in pixels; a point size is -1 then.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * 0.85)));
    else
        font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

QELBrightnessKeysSetting::QELBrightnessKeysSetting(QELBrightness& brightness,
                                                   KGDisplaySenderLanguage language,
                                                   const QELDesktopPlaces& places, QWidget* parent)
    : QWidget(parent), brightness_(brightness), texts_{language == KGDisplaySenderLanguage::chinese, places} {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    keysSwitch_ = new QCheckBox(QString::fromStdString(texts_.switchTitle()), this);
    keysSwitch_->setObjectName("brightnessKeysSwitch");
    column->addWidget(keysSwitch_);
    auto* explanation = caption(texts_.switchExplanation(), this, true);
    explanation->setObjectName("brightnessKeysExplanation");
    column->addWidget(explanation);
    // Why the keys cannot do it here or now, when they cannot.
    unavailable_ = texts_.unavailable();
    takenElsewhere_ = texts_.takenElsewhere();
    reason_ = caption({}, this, false);
    reason_->setObjectName("brightnessKeysReason");
    column->addWidget(reason_);

    permissionRows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(permissionRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addWidget(caption(texts_.why(), permissionRows_, true));
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    auto* warning = new QLabel(permissionRows_);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(14, 14));
    warning->setAlignment(Qt::AlignTop);
    noteRow->addWidget(warning);
    needsPermission_ = caption({}, permissionRows_, false);
    needsPermission_->setObjectName("brightnessKeysNeedsPermission");
    noteRow->addWidget(needsPermission_, 1);
    rows->addLayout(noteRow);
    auto* open = new QPushButton(QString::fromStdString(texts_.openPermissionsButton()), permissionRows_);
    open->setObjectName("brightnessKeysOpenPermissions");
    rows->addWidget(open, 0, Qt::AlignLeft);
    column->addWidget(permissionRows_);

    connect(keysSwitch_, &QCheckBox::clicked, this, [this](bool on) { brightness_.setKeysEnabled(on); });
    connect(open, &QPushButton::clicked, this, [this] { brightness_.openAccessibilitySettings(); });
    connect(&brightness_, &QELBrightness::changed, this, &QELBrightnessKeysSetting::refresh);
    refresh();
}

void QELBrightnessKeysSetting::refresh() {
    const auto state = brightness_.keysState();
    // Where no program may take keys the switch can do nothing: it shows off and cannot be
    // changed (the choice stays stored for a desktop that allows it). Otherwise, without a stored
    // choice, it shows whether the keys work: on with the permission.
    const bool unavailable = state == QELBrightness::KeysState::unavailable;
    keysSwitch_->setEnabled(!unavailable);
    keysSwitch_->setChecked(!unavailable &&
                            brightness_.storedChoice().value_or(brightness_.accessibilityTrusted()));
    permissionRows_->setVisible(state == QELBrightness::KeysState::needsPermission);
    needsPermission_->setText(
        QString::fromStdString(texts_.needsPermission(brightness_.accessibilityUnanswered())));
    const bool takenElsewhere = state == QELBrightness::KeysState::on && brightness_.keysTakenElsewhere();
    reason_->setText(QString::fromStdString(unavailable ? unavailable_ : takenElsewhere_));
    reason_->setVisible(unavailable || takenElsewhere);
}

} // namespace lumivane
