#pragma once
#include "model/QELIntentFailure.h"

#include <QPointer>

namespace lumivane {

class QELSenderModel;

// Where the intents find the app's one model. The shell's start-up stores it right after making
// the model and its status menu; until then every intent fails with the still-starting sentence.
class QELIntentBridge {
public:
    // The model, or absent: it clears itself should the model ever go away.
    static QPointer<QELSenderModel> model;

    struct Ready {
        QELSenderModel* model = nullptr;
        // Set when there is no model yet.
        QELIntentFailure failure;
        explicit operator bool() const { return model != nullptr; }
    };
    // The model; without one the still-starting sentence in the stored language (Chinese unless
    // "english" is stored: the model's own language choice does not exist yet).
    static Ready readyModel();
};

} // namespace lumivane
