#pragma once

class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace orvane {

// Draws a list cell as the widget's style draws it, laying its text out once instead of
// the style's three times (its size, its eliding, its drawing): a screen of new rows is
// mostly text layout. Only a one-line text, beside a picture if any on its left, in a
// left-to-right cell without a check box whose selection covers the whole cell, takes
// this way; false leaves any other cell, undrawn, to the style. `option` is the cell's
// option, filled from its index.
bool drawCellTextOnce(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* view);

} // namespace orvane
