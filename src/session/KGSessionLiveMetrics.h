#pragma once
#include <QObject>

#include <cstdint>

namespace lumivane {

// The session's live frame rate, observed apart from the session by the console and the model.
class KGSessionLiveMetrics final : public QObject {
    Q_OBJECT
public:
    int64_t senderFPS() const { return senderFPS_; }
    void setSenderFPS(int64_t value) {
        Q_EMIT objectWillChange();
        senderFPS_ = value;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void objectWillChange();
    void changed();

private:
    int64_t senderFPS_ = 0;
};

} // namespace lumivane
