#pragma once
#include "model/QELSenderModel.h"

#include <QPointer>

#include <utility>

namespace lumivane {

// An action that runs one operation of the sender model, with `bound` as its first arguments and
// the action's own after them; it holds the model weakly, so an action that outlives the model does
// nothing. The windows' action sets forward to the model through it. Name the operation's
// parameter types where its name is overloaded (connect, disconnect).
template <class... Params, class... Bound>
auto qelModelCall(QELSenderModel& model, void (QELSenderModel::*operation)(Params...), Bound... bound) {
    return [m = QPointer<QELSenderModel>(&model), operation, bound...](auto&&... args) {
        if (m) (m.data()->*operation)(bound..., std::forward<decltype(args)>(args)...);
    };
}

} // namespace lumivane
