#include "model/QELConnectURLRules.h"

#include <QString>

namespace lumivane::QELConnectURLRules {

bool isPlainAutomatic(const std::map<std::string, std::string>& params) {
    if (auto receiver = params.find("receiver"); receiver != params.end()) {
        const QString value = QString::fromStdString(receiver->second);
        if (!value.isEmpty() && value.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) return false;
    }
    for (const char* name :
         {"transport", "path", "connection-path", "connection", "session", "localip", "local-ip"})
        if (params.count(name)) return false;
    return true;
}

} // namespace lumivane::QELConnectURLRules
