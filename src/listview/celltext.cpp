/*
 * Draws a view item's cell with its text laid out by one QTextLayout, or declines so the caller
 * can fall back to the style. drawCellTextOnce first rejects any cell outside its narrow case,
 * before touching the painter. It then has the style paint the cell with the text removed, works
 * out the text's room from the style's focus-frame margin, and lays out the text once. It lays it
 * out a second time only when the text must be elided. isOneLine feeds that first check and layOut
 * does each layout.
 */
#include "celltext.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QWidget>

namespace orvane {

namespace {

// Any of the four line-breaking characters makes the text unfit, because only one line is ever
// created from the layout; an empty text passes.
bool isOneLine(const QString& text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

// One line of text laid out in `width`.
QTextLine layOut(QTextLayout& layout, qreal width) {
    // Only the first line is made; an invalid line gets no width and is returned as is, and
    // callers test isValid before using it.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(width);
    layout.endLayout();
    return line;
}

} // namespace

bool drawCellTextOnce(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* view) {
    const QStyleOptionViewItem::ViewItemFeatures features = option.features;
    // Every rejected case returns before anything is drawn, so a false result leaves the painter
    // and the cell untouched for the caller.
    if (option.text.isEmpty() || !(features & QStyleOptionViewItem::HasDisplay) ||
        (features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator)) ||
        option.decorationPosition != QStyleOptionViewItem::Left ||
        option.direction != Qt::LeftToRight || (option.state & QStyle::State_Editing) ||
        ((option.state & QStyle::State_Selected) && !option.showDecorationSelected) ||
        !isOneLine(option.text))
        return false;
    QStyle* style = view ? view->style() : nullptr;
    if (!style)
        return false;

    // The background, the selection, the picture and the focus frame, as the style draws
    // them: with the picture on the left and the selection over the whole cell, none of
    // them depends on the text.
    QStyleOptionViewItem rest = option;
    // With the text cleared and HasDisplay off, the style paints everything in the cell except the
    // text, which is drawn below.
    rest.text.clear();
    rest.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, view);

    // The text's room: the cell right of the picture and its margins, less the text's own.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    QRect room = option.rect;
    if (features & QStyleOptionViewItem::HasDecoration)
        room.setLeft(room.left() + option.decorationSize.width() + 2 * margin);
    room.adjust(margin, 0, -margin, 0);

    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    QTextLayout layout(option.text, option.font);
    layout.setTextOption(textOption);
    QTextLine line = layOut(layout, room.width());
    // Measured from the full text's layout before any eliding, and used below only to place the
    // text vertically.
    const QSize textSize = layout.boundingRect().size().toSize();
    // The text is elided and laid out again only when it overflows. For example, a 140-pixel text
    // in a 100-pixel room is cut with the cell's elide mode to fit 100.
    if (line.isValid() && line.naturalTextWidth() > room.width()) {
        layout.setText(
            QFontMetrics(option.font).elidedText(option.text, option.textElideMode, room.width()));
        line = layOut(layout, room.width());
    }

    // A disabled cell uses Disabled; an enabled cell in an inactive window uses Inactive;
    // otherwise Normal.
    QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    // Saving and restoring keeps this clip and pen from reaching whatever the caller draws next.
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(option.palette.color(group, (option.state & QStyle::State_Selected)
                                                    ? QPalette::HighlightedText
                                                    : QPalette::Text));
    // Only the top of this rectangle is used; the horizontal alignment comes from the text
    // option's alignment within the line width, so the layout is drawn at the room's left.
    const QRect placed =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment, textSize, room);
    layout.draw(painter, QPointF(room.x(), placed.top()));
    painter->restore();
    return true;
}

} // namespace orvane
