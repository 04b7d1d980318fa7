/*
 * Replaces a view's Base and AlternateBase with one grey only when every channel of Base is above
 * 240. For example, (255, 255, 250) becomes (220, 220, 220), while (255, 255, 240) is left
 * unchanged.
 */
#include "listbackground.h"

#include <QAbstractItemView>
#include <QPalette>

namespace orvane {

void applyListBackground(QAbstractItemView& view) {
    QPalette palette = view.palette();
    const QColor base = palette.color(QPalette::Base);
    if (base.red() <= 240 || base.green() <= 240 || base.blue() <= 240)
        return;
    const QColor grey(220, 220, 220);
    palette.setColor(QPalette::Base, grey);
    palette.setColor(QPalette::AlternateBase, grey);
    view.setPalette(palette);
}

} // namespace orvane
