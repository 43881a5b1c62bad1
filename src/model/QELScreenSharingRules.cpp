#include "model/QELScreenSharingRules.h"

#include <QString>
#include <QStringList>

#include <set>

namespace lumivane::QELScreenSharingRules {

namespace {

// Lowercased, one trailing "." dropped, ".local" removed, "-" and "_" as spaces, single-spaced.
QString normalised(QString text) {
    text = text.toLower();
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    text.remove(QStringLiteral(".local"));
    text.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString cutAt(const QString& text, const QString& separator) {
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

bool isIPv4(const QString& name) {
    const QStringList pieces = name.split(QLatin1Char('.'));
    if (pieces.size() != 4) return false;
    for (const QString& piece : pieces) {
        if (piece.isEmpty()) return false;
        for (const QChar c : piece)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

} // namespace

std::vector<std::string> names(const KGDiscoveredReceiver& receiver, const std::string& friendlyName,
                               const std::optional<std::string>& pairedName) {
    std::vector<std::string> all{friendlyName,
                                 receiver.hostName.value_or(""),
                                 pairedName.value_or(""),
                                 receiver.preferredIP,
                                 receiver.thunderboltIP,
                                 receiver.networkIP,
                                 receiver.ethernetIP,
                                 receiver.wifiIP};
    all.insert(all.end(), receiver.resolvedIPv4Addresses.begin(), receiver.resolvedIPv4Addresses.end());
    std::erase_if(all, [](const std::string& name) { return name.empty(); });
    return all;
}

std::string namePart(const std::string& title) {
    QString text = QString::fromStdString(title);
    text = cutAt(text, QStringLiteral("("));
    text = cutAt(text, QStringLiteral("["));
    text = cutAt(text, QStringLiteral(" \u2014 "));
    text = cutAt(text, QStringLiteral(" \u2013 "));
    return normalised(text).toStdString();
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    QString piece;
    auto flush = [&] {
        if (!piece.isEmpty()) found.push_back(piece.toStdString());
        piece.clear();
    };
    for (const QChar c : QString::fromStdString(text)) {
        if (c.isSpace() || QStringLiteral("()[],;").contains(c))
            flush();
        else
            piece += c;
    }
    flush();
    return found;
}

bool isViewing(const std::vector<std::string>& windowTitles, const std::vector<std::string>& names) {
    std::set<std::string> parts, titleWords;
    for (const auto& title : windowTitles) {
        if (auto part = namePart(title); !part.empty()) parts.insert(std::move(part));
        for (auto& word : words(QString::fromStdString(title).toLower().toStdString()))
            titleWords.insert(std::move(word));
    }
    for (const auto& name : names) {
        const QString text = QString::fromStdString(name);
        if (text.contains(QLatin1Char(':')) || isIPv4(text)) {
            if (titleWords.count(text.toLower().toStdString())) return true;
            continue;
        }
        const QString plain = normalised(text);
        if (plain.size() <= 2) continue;
        if (parts.count(plain.toStdString())) return true;
    }
    return false;
}

} // namespace lumivane::QELScreenSharingRules
