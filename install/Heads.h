#pragma once
// The 39 head pictures of the face list: cartoon people and animals, each drawn in a 40 x 40 box.
#include <QImage>

class QPainter;

namespace heads {

constexpr int kHeadCount = 39;

// Draws head `index` (0..38) into the box (0, 0, 40, 40) of the painter's current coordinates.
void drawHead(QPainter &p, int index);
// Head `index` at `size` x `size` pixels on a transparent background.
QImage headImage(int index, int size);

} // namespace heads
