#pragma once
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace lumivane {

// How the snapshot catalogue draws: the appearance and pixel scale it is asked for, images of a
// view alone or inside a window with its title bar, and writing them as PNG. Nothing is put on
// screen. Main thread only; nothing is kept between calls.
namespace QELSnapshot {

enum class Appearance { system, light, dark };

// "QEL_SNAPSHOT_APPEARANCE", read again at every call: exactly "light" or "dark", else the system's.
Appearance appearance();
// The style and fonts of every snapshot (Fusion, DejaVu Sans with Noto Sans CJK SC where they are
// installed), so that pictures do not depend on the machine's desktop.
void prepareApplication();
// Sets the application's palette for `appearance()`.
void applyAppearance();
// "QEL_SNAPSHOT_SCALE", read again at every call: a finite number above 0, else none.
std::optional<double> requestedScale();
// Pixels per point of every image: the requested scale, else the screen's.
double scale();

// Points times scale, each side rounded half away from zero. A side past kMaxPixels, or a scale
// that would give one, draws at scale 1 instead.
inline constexpr int kMaxPixels = 16384;
QSize pixelSize(QSize points, double scale);

// The simulated title bar of a window image.
inline constexpr int kTitleBarHeight = 28;

// Lays a view out at its own size off screen, as a shown window would be.
void layOut(QWidget& view);
// The view alone, over the window background.
QImage viewImage(QWidget& view);
// The view under a title bar with `title` centred and the window's buttons.
QImage windowImage(QWidget& view, const QString& title);
// Writes the image as PNG, replacing a file of that name; false when nothing was written.
bool writePng(const QImage& image, const std::filesystem::path& file);

// The colours of the simulated desktop, for the current appearance.
bool isDark();
QColor underPageColor();
QColor separatorColor();

// A settings pane as the settings window shows it: its title in a bar over a divider, then the
// content (which the frame takes).
QWidget* settingsFrame(const QString& title, QWidget* content);

} // namespace QELSnapshot

} // namespace lumivane
