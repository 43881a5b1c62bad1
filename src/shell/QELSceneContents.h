#pragma once
#include "model/QELStrings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace lumivane {

class QELAboutView;
class QELMainView;
class QELScenes;
class QELSenderModel;

// What the windows show. The main and About windows get their views over the sender model, made
// with the window and shown in the new language as soon as the service's language changes (a
// window open at that moment changes in place); other windows get what `others` makes. Main
// thread only.
class QELSceneContents final : public QObject {
    Q_OBJECT
public:
    // The content of any other window, in the language of the strings handed in.
    using OtherMaker = std::function<QWidget*(const std::string& id, const QELStrings& strings)>;

    // Hands `scenes` the maker of the windows' contents; both must outlive this object's windows.
    QELSceneContents(QELSenderModel& model, QELScenes& scenes, OtherMaker others = {});

    QWidget* make(const std::string& id);
    // Where the main window's menu button gets its items (the status menu); none: no button.
    void setMenuAdopter(std::function<void(QMenu&)> adopt) { adoptMenu_ = std::move(adopt); }
    // Hands the views the model's texts when their language differs from what they show.
    void followLanguage();

private:
    QELSenderModel& model_;
    QELScenes& scenes_;
    OtherMaker others_;
    QELStrings strings_;
    std::function<void(QMenu&)> adoptMenu_;
    QPointer<QELMainView> main_;
    QPointer<QELAboutView> about_;
};

} // namespace lumivane
