// Draws the program's SVG icon at the sizes of the hicolor icon theme, as
// DIR/NxN/apps/NAME.png, for installing.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

// Renders the SVG once per requested size into a transparent square image and saves it as
// DIR/NxN/apps/NAME.png, creating the folder as needed. Bad usage or a bad size exits with 2, an
// unreadable SVG or a failed write with 1; the sizes before a failing one are already written.
int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s ICON.svg DIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: %s is not an SVG picture\n", argv[0], argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int arg = 4; arg < argc; ++arg) {
        // atoi gives 0 for text that is not a number, so "abc" is refused below; "48px" reads as
        // 48.
        const int size = std::atoi(argv[arg]);
        if (size <= 0) {
            std::fprintf(stderr, "%s: %s is not a size\n", argv[0], argv[arg]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are not set, so without this the corners the icon leaves bare
        // would hold garbage.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // Ends the painting before the image is saved.
        painter.end();
        // Both %1 take the size, so 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = out.filePath(folder + QLatin1Char('/') + name + QLatin1String(".png"));
        if (!out.mkpath(folder) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
