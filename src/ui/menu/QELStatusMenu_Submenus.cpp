// The Picture and Sound submenus and the slider rows of the status menu.
#include "model/QELSenderModel.h"
#include "ui/menu/KGMenuSliderTarget.h"
#include "ui/menu/QELMenuSliderRow.h"
#include "ui/menu/QELStatusMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>

namespace lumivane {

namespace {

QMenu* addSubmenu(QMenu& menu, const QString& title, const char* name) {
    auto* sub = new QMenu(title, &menu);
    sub->setObjectName(name);
    QAction* item = menu.addMenu(sub);
    item->setObjectName(name);
    return sub;
}

void check(QAction* item, bool on) {
    item->setCheckable(true);
    item->setChecked(on);
}

} // namespace

QAction* QELStatusMenu::pictureSubmenu(QMenu& menu) {
    QMenu* sub = addSubmenu(menu, text("menu.picture"), "picture");
    const QELStrings texts = strings();
    auto& a = actions_;
    const bool known = model_->knowsReceiverForPictures();
    const KGDisplayCapturePreset current = model_->picture();
    const bool fallsBehind = model_->fiveK60FallsBehind();

    auto* pictures = new QActionGroup(sub);
    pictures->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const KGDisplayCapturePreset preset : model_->pictureChoices()) {
        QAction* item = action(*sub, texts.pictureName(preset), [a, preset] {
            if (a.setPicture) a.setPicture(preset);
        });
        item->setObjectName(QString("picture.") + QString::fromUtf8(rawValue(preset).data()));
        check(item, known && preset == current);
        item->setEnabled(known);
        pictures->addAction(item);
        if (preset == KGDisplayCapturePreset::native5k60Experimental && fallsBehind) {
            QAction* hint = sub->addAction("    " + text("menu.computer_smooth_4k_60_smoother"));
            hint->setObjectName("fiveKHint");
            hint->setEnabled(false);
            hint->setToolTip(text("menu.computer_cant_encode_every_5k"));
        }
    }

    sub->addSeparator();
    auto* modes = new QActionGroup(sub);
    for (const QELDisplayMode mode : {QELDisplayMode::extended, QELDisplayMode::mirror}) {
        const bool extended = mode == QELDisplayMode::extended;
        QAction* item =
            action(*sub, (extended ? text("menu.extend_display") : text("menu.mirror_display")).toStdString(),
                   [a, mode] {
                       if (a.setDisplayMode) a.setDisplayMode(mode);
                   });
        item->setObjectName(extended ? "extendDisplay" : "mirrorDisplay");
        check(item, mode == model_->displayMode());
        modes->addAction(item);
    }

    // Each toggle turns to the opposite of what it showed when the menu was built, even when the
    // receiver reported a change since.
    const bool nightShift = model_->nightShift();
    const bool trueTone = model_->trueTone();
    const bool offersNightShift = model_->nightShiftAvailable();
    const bool offersTrueTone = model_->trueToneAvailable();
    if (offersNightShift || offersTrueTone) sub->addSeparator();
    if (offersNightShift) {
        QAction* item = action(*sub, text("menu.night_shift").toStdString(), [a, nightShift] {
            if (a.setNightShift) a.setNightShift(!nightShift);
        });
        item->setObjectName("nightShift");
        check(item, nightShift);
    }
    if (offersTrueTone) {
        QAction* item = action(*sub, text("menu.true_tone").toStdString(), [a, trueTone] {
            if (a.setTrueTone) a.setTrueTone(!trueTone);
        });
        item->setObjectName("trueTone");
        check(item, trueTone);
    }
    return sub->menuAction();
}

QAction* QELStatusMenu::soundSubmenu(QMenu& menu) {
    QMenu* sub = addSubmenu(menu, text("menu.sound"), "sound");
    auto& a = actions_;
    const QELSound current = model_->sound();
    auto* group = new QActionGroup(sub);
    struct Choice {
        QELSound sound;
        const char* name;
        const char* key;
    };
    for (const Choice& c :
         {Choice{QELSound::onlyIMac, "sound.onlyIMac", "menu.sound.only_receiver"},
          Choice{QELSound::both, "sound.both", "menu.sound.both"},
          Choice{QELSound::onlyThisMac, "sound.onlyThisMac", "menu.sound.only_this_computer"}}) {
        QAction* item = action(*sub, text(c.key).toStdString(), [a, sound = c.sound] {
            if (a.setSound) a.setSound(sound);
        });
        item->setObjectName(c.name);
        check(item, c.sound == current);
        group->addAction(item);
    }
    return sub->menuAction();
}

void QELStatusMenu::addSliders(QMenu& menu) {
    auto& a = actions_;
    addSlider(menu, text("menu.brightness"), "brightness", model_->brightness(), "sun.min.fill",
              "sun.max.fill", [a](double value) {
                  if (a.setBrightness) a.setBrightness(value);
              });
    if (model_->sound() != QELSound::onlyThisMac)
        addSlider(menu, text("menu.receiver_volume"), "volume", model_->volume(), "speaker.fill",
                  "speaker.wave.3.fill", [a](double value) {
                      if (a.setVolume) a.setVolume(value);
                  });
}

void QELStatusMenu::addSlider(QMenu& menu, const QString& label, const char* name, double value,
                              const char* low, const char* high, std::function<void(double)> onChange) {
    if (menuOverDBus_) {
        // The tray draws this menu itself and shows no widgets: two plain steps in place of the
        // slider, which act after the menu closed like every plain item.
        const double down = std::clamp(value - kPlainStep, 0.0, 1.0);
        const double up = std::clamp(value + kPlainStep, 0.0, 1.0);
        const int percent = KGMenuSliderTarget::position(value) / 10;
        action(menu, (label + QString(" − (%1%)").arg(percent)).toStdString(), [onChange, down] {
            onChange(down);
        })->setObjectName(QString(name) + ".down");
        action(menu, (label + " +").toStdString(), [onChange, up] {
            onChange(up);
        })->setObjectName(QString(name) + ".up");
        return;
    }
    auto target = std::make_unique<KGMenuSliderTarget>(std::move(onChange));
    auto* row = new QWidgetAction(&menu);
    row->setObjectName(QString(name) + "Row");
    row->setToolTip(label);
    row->setDefaultWidget(new QELMenuSliderRow(label, value, low, high, *target));
    menu.addAction(row);
    sliderTargets_.push_back(std::move(target));
}

} // namespace lumivane
