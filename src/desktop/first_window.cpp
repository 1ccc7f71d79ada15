#include "first_window.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {
constexpr QSize preferred{960, 640};
} // namespace

QRect firstWindowGeometry(const QRect &available, const QMargins &frame, const QSize &minimumSize)
{
    const auto side = [](int preferredSide, int availableSide, int frameSide, int minimumSide) {
        int size = std::min(preferredSide, availableSide * 9 / 10);
        size = std::min(size, availableSide - frameSide); // the frame has to fit as well
        return std::max(size, minimumSide);
    };
    const int width = side(preferred.width(), available.width(), frame.left() + frame.right(), minimumSize.width());
    const int height = side(preferred.height(), available.height(), frame.top() + frame.bottom(), minimumSize.height());
    // Centred with its frame; a window larger than the area keeps its title bar in it.
    const int frameWidth = width + frame.left() + frame.right();
    const int frameHeight = height + frame.top() + frame.bottom();
    const int left = available.x() + std::max(0, (available.width() - frameWidth) / 2);
    const int top = available.y() + std::max(0, (available.height() - frameHeight) / 2);
    return {left + frame.left(), top + frame.top(), width, height};
}

void placeFirstWindow(QWindow *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    // A native window exists now, so the frame's size is known where the system tells it.
    window->create();
    const QSize minimum = window->minimumSize().isEmpty() ? QSize(420, 360) : window->minimumSize();
    window->setGeometry(firstWindowGeometry(screen->availableGeometry(), window->frameMargins(), minimum));
}
