#pragma once

class QAbstractItemView;

namespace orvane {

// Greys the background of a list whose base colour is near white. A dark or tinted theme
// keeps the colours it chose.
void applyListBackground(QAbstractItemView& view);

} // namespace orvane
