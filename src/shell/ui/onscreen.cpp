#include "onscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void placeOnScreen(QWidget *window, QPoint topLeft)
{
    if (!window) {
        return;
    }
    // The frame around the client area, as far as it is known before the window is shown.
    const QRect frame = window->frameGeometry();
    const QRect wanted(topLeft, frame.size());
    QScreen *best = nullptr;
    qint64 bestArea = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(wanted);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (bestArea == 0) {
        best = QGuiApplication::screenAt(wanted.center());
    }
    if (!best) {
        best = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    }
    QPoint at = topLeft;
    if (best) {
        const QRect area = best->availableGeometry();
        at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - wanted.width())));
        at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - wanted.height())));
    }
    // move() places the frame's top left corner for a top-level window.
    window->move(at);
}
