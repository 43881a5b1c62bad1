#pragma once
#include <QByteArray>
#include <QString>

namespace lumivane {

// The project's own one-colour symbols, as SVG drawn in "currentColor" on a 24-unit grid, under
// the names the windows use ("desktopcomputer", "lock.shield", ...). Empty for an unknown name.
QByteArray qelSymbolArt(const QString& name);

} // namespace lumivane
