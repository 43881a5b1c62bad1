#pragma once

class QWidget;

namespace lumivane {

// Puts `next` where `content` stood in `host`'s layout (or adds it when there was none) and shows
// it at once; the old content leaves the tree now and is deleted once the event that led here
// (maybe its own button's) is done. `content` is `next` afterwards.
void swapContent(QWidget& host, QWidget*& content, QWidget* next);

} // namespace lumivane
