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
    QMenu* sub = addSubmenu(menu, text("Picture", "画面"), "picture");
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
            QAction* hint = sub->addAction("    " + text("On this computer, Smooth · 4K 60 is smoother",
                                                         "在本机上「流畅 · 4K 60」更顺"));
            hint->setObjectName("fiveKHint");
            hint->setEnabled(false);
            hint->setToolTip(
                text("This computer can’t encode every 5K frame in time, so motion stutters a little. 5K is "
                     "sharper; Smooth · 4K 60 moves more smoothly. Choose what suits you.",
                     "本机来不及编码每一帧 5K 画面，动起来会有点卡。5K 更清晰，「流畅 · 4K "
                     "60」更顺，按你的需要选。"));
        }
    }

    sub->addSeparator();
    auto* modes = new QActionGroup(sub);
    for (const QELDisplayMode mode : {QELDisplayMode::extended, QELDisplayMode::mirror}) {
        const bool extended = mode == QELDisplayMode::extended;
        QAction* item =
            action(*sub,
                   (extended ? text("Extend Display", "扩展显示") : text("Mirror Display", "镜像显示"))
                       .toStdString(),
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
        QAction* item = action(*sub, text("Night Shift", "夜览").toStdString(), [a, nightShift] {
            if (a.setNightShift) a.setNightShift(!nightShift);
        });
        item->setObjectName("nightShift");
        check(item, nightShift);
    }
    if (offersTrueTone) {
        QAction* item = action(*sub, text("True Tone", "原彩显示").toStdString(), [a, trueTone] {
            if (a.setTrueTone) a.setTrueTone(!trueTone);
        });
        item->setObjectName("trueTone");
        check(item, trueTone);
    }
    return sub->menuAction();
}

QAction* QELStatusMenu::soundSubmenu(QMenu& menu) {
    QMenu* sub = addSubmenu(menu, text("Sound", "声音"), "sound");
    auto& a = actions_;
    const QELSound current = model_->sound();
    auto* group = new QActionGroup(sub);
    struct Choice {
        QELSound sound;
        const char* name;
        const char* english;
        const char* chinese;
    };
    for (const Choice& c :
         {Choice{QELSound::onlyIMac, "sound.onlyIMac", "Only on the receiver", "只在接收端播放"},
          Choice{QELSound::both, "sound.both", "On both", "两边都播放"},
          Choice{QELSound::onlyThisMac, "sound.onlyThisMac", "Only on this computer", "只在本机播放"}}) {
        QAction* item = action(*sub, text(c.english, c.chinese).toStdString(), [a, sound = c.sound] {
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
    addSlider(menu, text("Brightness", "亮度"), "brightness", model_->brightness(), "sun.min.fill",
              "sun.max.fill", [a](double value) {
                  if (a.setBrightness) a.setBrightness(value);
              });
    if (model_->sound() != QELSound::onlyThisMac)
        addSlider(menu, text("Receiver volume", "接收端音量"), "volume", model_->volume(), "speaker.fill",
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
