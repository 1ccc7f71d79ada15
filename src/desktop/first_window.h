#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

/// Where the first window opens, in logical pixels: 960×640 where that
/// fits in 90 % of the screen's work area, smaller where not (never below
/// `minimumSize`, what the layout is known to work at), and, frame included
/// (`frame`), centred in `available`.
QRect firstWindowGeometry(const QRect &available, const QMargins &frame, const QSize &minimumSize = {420, 360});

class QWindow;
/// Gives `window`, not yet shown, its first geometry on its screen.
void placeFirstWindow(QWindow *window);
