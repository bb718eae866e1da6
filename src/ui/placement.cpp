#include "ui/placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace stepper::ui {

namespace {

// The frame the desktop puts around `window`, as far as it is known: a
// window not yet shown has the frame of the one it opens over.
QMargins frameOf(const QWidget* window) {
    if (!window || !window->isVisible()) return {};
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// One coordinate: centred on `middle`, then moved to lie within lo..hi.
int within(int middle, int length, int lo, int hi) {
    const int start = middle - length / 2;
    return std::max(lo, std::min(start, hi - length));
}

}  // namespace

QRect availableArea(const QWidget* opener) {
    const QScreen* screen = opener ? opener->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect placedRect(const QRect& area, const QRect& over, QSize wanted, QSize least, const QMargins& frame) {
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = wanted.expandedTo(least).boundedTo(room);
    const QPoint middle = (over.isEmpty() ? area : over).center();
    const int left = within(middle.x(), size.width(), area.left() + frame.left(), area.right() + 1 - frame.right());
    const int top = within(middle.y(), size.height(), area.top() + frame.top(), area.bottom() + 1 - frame.bottom());
    return {QPoint(left, top), size};
}

void placeWindow(QWidget* window, const QWidget* opener, QSize wanted) {
    const QWidget* over = opener ? opener->window() : nullptr;
    const QRect area = availableArea(over);
    if (area.isEmpty()) return;
    // The least size the window's layout allows, at its own fonts; shrunk to
    // the area the window may be smaller still, what does not fit scrolls.
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QRect place = placedRect(area, over && over->isVisible() ? over->frameGeometry() : QRect(), wanted, least, frameOf(over));
    if (least.width() > place.width() || least.height() > place.height())
        window->setMinimumSize(least.boundedTo(place.size()));
    window->setGeometry(place);
}

bool whollyOnAScreen(QPoint topLeft, QSize size) {
    const QRect rect(topLeft, size);
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* s) { return s->availableGeometry().contains(rect); });
}

QWidget* actingWindow(std::initializer_list<QWidget*> candidates) {
    QWidget* const active = QApplication::activeWindow();
    for (QWidget* w : candidates)
        if (w && w == active) return w;
    for (QWidget* w : candidates)
        if (w && w->isVisible()) return w;
    return candidates.size() ? *(candidates.end() - 1) : nullptr;
}

void bringToFront(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace stepper::ui
