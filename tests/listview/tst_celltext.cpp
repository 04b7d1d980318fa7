// A cell drawn with its text laid out once looks exactly as the style draws it.

#include "listview/celltext.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

using namespace orvane;

namespace {

// One cell to draw: its text, its alignment, whether a 16x16 picture sits beside it, its style
// state and its width in pixels. The defaults give an enabled, active, left-aligned cell 120
// pixels wide with no picture.
struct CellCase {
    const char* what;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool picture = false;
    QStyle::State state = QStyle::State_Enabled | QStyle::State_Active;
    int width = 120;
};

// Paints the cell on white. The image is 20 pixels wider and 8 taller than the cell, and each case
// puts the cell at (10, 4). That leaves a margin on every side, so paint that strays outside the
// cell is compared as well.
QImage drawn(const QTableView& view, const QStyleOptionViewItem& option, bool once,
             bool* tookIt = nullptr) {
    QImage image(option.rect.size() + QSize(20, 8), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    bool took = false;
    if (once)
        took = drawCellTextOnce(&painter, option, &view);
    // When drawCellTextOnce declines, or once is false, the style draws the whole item. The image
    // therefore always holds a cell, and only tookIt tells which path painted it.
    if (!took)
        view.style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, &view);
    if (tookIt)
        *tookIt = took;
    return image;
}

} // namespace

class CellTextTest : public QObject {
    Q_OBJECT
private slots:
    // Each case is drawn twice, through drawCellTextOnce and through the style alone. The two
    // images must match pixel for pixel.
    void drawsAsTheStyleDoes() {
        QTableView view;
        QPixmap picture(16, 16);
        picture.fill(Qt::darkGreen);
        const QString longName =
            QStringLiteral("A server name far too long for its column [EU] de_dust2 24/7");
        const QList<CellCase> cases = {
            {"plain", QStringLiteral("Alpha One")},
            {"a number on the right", QStringLiteral("12"), Qt::AlignRight | Qt::AlignVCenter},
            {"beside a picture", QStringLiteral("3/12"), Qt::AlignLeft | Qt::AlignVCenter, true},
            {"cut with an ellipsis", longName},
            {"cut beside a picture", longName, Qt::AlignLeft | Qt::AlignVCenter, true},
            {"selected", QStringLiteral("de_inferno"), Qt::AlignLeft | Qt::AlignVCenter, false,
             QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected},
            {"selected, window inactive", QStringLiteral("de_inferno"),
             Qt::AlignLeft | Qt::AlignVCenter, false,
             QStyle::State_Enabled | QStyle::State_Selected},
            {"disabled", QStringLiteral("cstrike"), Qt::AlignLeft | Qt::AlignVCenter, false,
             QStyle::State_None},
            {"accents and a wide script", QStringLiteral("Café Ünïcödé 服务器 ✓"),
             Qt::AlignLeft | Qt::AlignVCenter, false},
            {"narrower than one letter", QStringLiteral("Wide"), Qt::AlignLeft | Qt::AlignVCenter,
             false, QStyle::State_Enabled | QStyle::State_Active, 6},
        };
        for (const CellCase& c : cases) {
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.widget = &view;
            // The cell is one line of the view's font plus 4 pixels high. The last case's width of
            // 6 is narrower than one letter.
            option.rect = QRect(10, 4, c.width, view.fontMetrics().height() + 4);
            option.state = c.state;
            option.text = c.text;
            option.features = QStyleOptionViewItem::HasDisplay;
            option.displayAlignment = c.alignment;
            option.textElideMode = Qt::ElideRight;
            option.font = view.font();
            option.fontMetrics = view.fontMetrics();
            option.decorationPosition = QStyleOptionViewItem::Left;
            option.decorationAlignment = Qt::AlignCenter;
            option.decorationSize = QSize(16, 16);
            // A table view's selection covers the whole cell.
            option.showDecorationSelected = true;
            if (c.picture) {
                option.features |= QStyleOptionViewItem::HasDecoration;
                option.icon = QIcon(picture);
            }
            bool took = false;
            const QImage once = drawn(view, option, true, &took);
            // Every listed case must be taken by drawCellTextOnce. Otherwise both images would
            // come from the style and the comparison would prove nothing.
            QVERIFY2(took, c.what);
            QVERIFY2(once == drawn(view, option, false), c.what);
        }
    }

    // A text of several lines, a cell with a check box, or a selected one whose selection
    // covers only its text, is left to the style.
    void leavesOtherCellsToTheStyle() {
        QTableView view;
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, 120, 40);
        option.features = QStyleOptionViewItem::HasDisplay;
        option.font = view.font();
        option.text = QStringLiteral("two\nlines");
        // The image is never filled or compared: only the return values matter here.
        QImage image(160, 60, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QVERIFY(!drawCellTextOnce(&painter, option, &view));
        option.text = QStringLiteral("one line");
        // The text is already one line, so the check indicator is the only reason left to decline.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        QVERIFY(!drawCellTextOnce(&painter, option, &view));
        // Features are reset to drop the check box, leaving the selection covering only the text
        // as the sole reason to decline.
        option.features = QStyleOptionViewItem::HasDisplay;
        option.state |= QStyle::State_Selected;
        option.showDecorationSelected = false;
        QVERIFY(!drawCellTextOnce(&painter, option, &view));
    }
};

// The widget main is used because QTableView and its style need a QApplication.
QTEST_MAIN(CellTextTest)
#include "tst_celltext.moc"
