#pragma once
#include "model/QELStrings.h"

#include <QObject>
#include <QPointer>

#include <string>

class QWidget;

namespace lumivane {

class QELAboutView;
class QELMainView;
class QELScenes;
class QELSenderModel;

// What the main and About windows show: their views over the sender model, made with the window,
// and shown in the new language as soon as the service's language changes (a window open at that
// moment changes in place). Main thread only.
class QELSceneContents final : public QObject {
    Q_OBJECT
public:
    // Hands `scenes` the maker of the windows' contents; both must outlive this object's windows.
    QELSceneContents(QELSenderModel& model, QELScenes& scenes);

    QWidget* make(const std::string& id);
    // Hands the views the model's texts when their language differs from what they show.
    void followLanguage();

private:
    QELSenderModel& model_;
    QELScenes& scenes_;
    QELStrings strings_;
    QPointer<QELMainView> main_;
    QPointer<QELAboutView> about_;
};

} // namespace lumivane
