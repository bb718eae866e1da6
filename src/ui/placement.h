#pragma once
// Where a new window of the program opens: wholly inside the area the
// desktop leaves free on the screen of the window that opened it, centred
// over that window, shrunk to the area when it would not fit; at any scale,
// as the area is in the same units as the windows. A window already open is
// only brought to the front with the keyboard in it.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <initializer_list>

class QWidget;

namespace stepper::ui {

// The free area of the screen `opener` is on; the primary screen's without one.
QRect availableArea(const QWidget* opener);

// Where a window of `wanted` size goes (its inside, without the frame the
// desktop adds by `frame`): no smaller than `least` unless the area is,
// no bigger than the area, centred over `over` (the area itself when
// empty) and moved so that the frame lies wholly inside `area`.
QRect placedRect(const QRect& area, const QRect& over, QSize wanted, QSize least, const QMargins& frame);

// Sizes and moves `window`, not yet shown, as placedRect() has it: over
// `opener`, on its screen, its size `wanted` and at least its own least size.
void placeWindow(QWidget* window, const QWidget* opener, QSize wanted);

// Whether a window at `topLeft` of `size` lies wholly on one of the screens;
// a position remembered from another desk or another screen may not.
bool whollyOnAScreen(QPoint topLeft, QSize size);

// The window of the program an action came from, of `candidates`: the one
// with the keyboard, else the first shown, else the last (the main window).
QWidget* actingWindow(std::initializer_list<QWidget*> candidates);

// Shows `window`, raised and with the keyboard in it, whether it was hidden,
// behind another or already in front.
void bringToFront(QWidget* window);

}  // namespace stepper::ui
