#include "shell/QELSceneContents.h"

#include "model/QELSenderModel.h"
#include "service/KGDisplaySenderService.h"
#include "shell/QELScenes.h"
#include "shell/QELWindows.h"
#include "ui/main/QELAboutView.h"
#include "ui/main/QELMainView.h"

namespace lumivane {

QELSceneContents::QELSceneContents(QELSenderModel& model, QELScenes& scenes, OtherMaker others)
    : model_(model), scenes_(scenes), others_(std::move(others)), strings_(model.strings()) {
    if (KGDisplaySenderService* service = model.service())
        connect(service, &KGDisplaySenderService::changed, this, &QELSceneContents::followLanguage);
    scenes.setContent([weak = QPointer<QELSceneContents>(this)](const std::string& id) -> QWidget* {
        return weak ? weak->make(id) : nullptr;
    });
}

QWidget* QELSceneContents::make(const std::string& id) {
    strings_ = model_.strings();
    if (id == "main") {
        QELMainActions actions = QELMainActions::forModel(model_);
        actions.openAbout = [weak = QPointer<QELSceneContents>(this)] {
            if (weak) weak->scenes_.open("about");
        };
        actions.showAdvancedSettings = [](bool checkSetup) {
            QELWindows::shared().showSettings(QELSettingsNavigation::Tab::advanced, checkSetup);
        };
        actions.adoptMenu = adoptMenu_;
        main_ = new QELMainView(model_, strings_, std::move(actions));
        return main_;
    }
    if (id == "about") {
        about_ = new QELAboutView(strings_, QELAboutView::Sources::standard());
        return about_;
    }
    return others_ ? others_(id, strings_) : nullptr;
}

void QELSceneContents::followLanguage() {
    strings_ = model_.strings();
    if (main_ && main_->strings().zh != strings_.zh) main_->setStrings(strings_);
    if (about_ && about_->strings().zh != strings_.zh) about_->setStrings(strings_);
}

} // namespace lumivane
