#include "model/QELReceiverNaming.h"

#include "model/QELBrand.h"

#include <QRegularExpression>
#include <QString>

namespace lumivane::QELReceiverNaming {

namespace {

QString trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

const std::vector<std::string>& appPrefixes() {
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> list = QELBrand::receiverPrefixes();
        for (const auto& name : QELBrand::legacyAppNames()) {
            list.push_back(name + " Receiver ");
            list.push_back(name + " ");
        }
        list.push_back("Kestrelgate Receiver ");
        list.push_back("Kestrelgate ");
        return list;
    }();
    return prefixes;
}

std::string stripped(const std::string& name) {
    std::string t = trimmed(name).toStdString();
    const auto& prefixes = appPrefixes();
    for (const auto& prefix : prefixes)
        if (t + " " == prefix) return {};
    // The longest prefix wins: the English and Chinese product names are the same word, so
    // "Lumivane " would otherwise cut "Lumivane Receiver Office" down to "Receiver Office".
    const std::string* removed = nullptr;
    for (const auto& prefix : prefixes)
        if (startsWith(t, prefix) && (!removed || prefix.size() > removed->size())) removed = &prefix;
    if (removed) t.erase(0, removed->size());
    if (!t.empty() && t.back() == '.') t.pop_back();
    QString q = QString::fromStdString(t);
    if (q.toLower().endsWith(QStringLiteral(".local"))) q.chop(6);
    return q.trimmed().toStdString();
}

std::string friendlyName(const std::string& receiverName, const std::string& serviceName,
                         const std::optional<std::string>& hostName) {
    for (const std::string& candidate : {receiverName, serviceName, hostName.value_or(std::string())}) {
        std::string name = stripped(candidate);
        if (!name.empty()) return name;
    }
    return kFallbackName;
}

std::optional<KGPanelSize> panelSize(const std::string& panelText) {
    // Unicode digits and spaces match as they would in any text, and the digits then fail to read
    // as a number.
    static const QRegularExpression pattern(QStringLiteral("(\\d+)\\s*[x×]\\s*(\\d+)\\)?$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(panelText));
    if (!match.hasMatch()) return std::nullopt;
    // Read as the advertised numbers are: decimal digits, each side a size a panel can have.
    return KGReceiverRecords::panelSize(match.captured(1).toStdString(), match.captured(2).toStdString());
}

std::optional<KGPanelSize> panelSize(const KGDiscoveredReceiver& receiver) {
    if (receiver.panelSize) return receiver.panelSize;
    return panelSize(receiver.panelSummary);
}

std::string friendlyDetail(const std::optional<KGPanelSize>& panelSize, const std::string& panelSummary) {
    if (panelSize) return std::to_string(panelSize->width) + " × " + std::to_string(panelSize->height);
    return panelSummary;
}

bool isQEL(const std::string& receiverName, const std::string& serviceName) {
    // The English and the Chinese product name, then the names of earlier receiver apps.
    std::vector<std::string> names{"Lumivane", "Lumivane"};
    for (const auto& legacy : QELBrand::legacyAppNames())
        names.push_back(legacy);
    for (const auto& name : names)
        if (startsWith(receiverName, name) || startsWith(serviceName, name)) return true;
    return false;
}

} // namespace lumivane::QELReceiverNaming
