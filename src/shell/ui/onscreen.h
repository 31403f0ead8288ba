#pragma once

#include <QPoint>

class QWidget;

/// Moves a top-level window so its top left corner is at topLeft, or as near to it as keeps the
/// whole window (its frame included) on the available area of the screen that holds the most
/// of it. A window larger than that area keeps its top left corner on the screen, so its title
/// bar can always be reached.
void placeOnScreen(QWidget *window, QPoint topLeft);
