/*
 * Draws the program's SVG resources into transparent pixmaps and hands them out as icons, each
 * table built once on its first call and kept in a function-local static. drawnIcon renders one
 * file at every requested size, registering the resources on its first use. The row-image and cube
 * tables are built by index from the file-name arrays, and their lookups map indices outside the
 * table to a fallback.
 */
#include "pictureset.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <initializer_list>
#include <vector>

// The pictures live in the window library; a program linking it statically must
// register them by hand.
static void registerPictures() {
    // Called from global scope, outside namespace orvane, because Qt's Q_INIT_RESOURCE cannot be
    // used inside a namespace.
    Q_INIT_RESOURCE(pictures);
}

namespace orvane {

namespace {

constexpr int PICTURE_SIZE = 16;

// The file of each row image, in the order of RowImage; none for IMAGE_NONE.
constexpr std::array<const char*, ROW_IMAGE_COUNT> ROW_IMAGE_FILES = {
    nullptr,      "linux", "windows",  "dedicated", "listen",
    "slots-free", "full",  "password", "auto-min",  "auto-free",
};

constexpr std::array<const char*, 3> CUBE_COLOURS = {"green", "red", "yellow"};
// The cube icons are stored colour by colour: index i takes colour i / CUBE_STEPS and step i %
// CUBE_STEPS.
constexpr int CUBE_PICTURES = CUBE_STEPS * int(CUBE_COLOURS.size());

// The picture in `file` at each size; no file, or a missing picture, draws as nothing.
QIcon drawnIcon(const QString& file, const std::vector<QSize>& sizes) {
    // The static's initialiser runs once, so the resources are registered before the first load.
    static const bool registered = (registerPictures(), true);
    (void)registered;
    QSvgRenderer renderer;
    // An empty name, such as IMAGE_NONE's null entry, or a failed load leaves the renderer
    // invalid, so each size stays a blank transparent pixmap rather than a null icon.
    if (!file.isEmpty())
        renderer.load(QStringLiteral(":/images/%1.svg").arg(file));
    QIcon icon;
    for (QSize size : sizes) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        if (renderer.isValid()) {
            QPainter painter(&pixmap);
            renderer.render(&painter);
        }
        // One pixmap per size lets QIcon pick the double-size one on high-density screens.
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The same for square pictures.
QIcon drawnIcon(const QString& file, std::initializer_list<int> sizes) {
    std::vector<QSize> squares;
    for (int size : sizes)
        squares.emplace_back(size, size);
    return drawnIcon(file, squares);
}

} // namespace

const QIcon& rowImageIcon(RowImage image) {
    static const std::array<QIcon, ROW_IMAGE_COUNT> icons = [] {
        std::array<QIcon, ROW_IMAGE_COUNT> drawn;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = drawnIcon(QString::fromLatin1(ROW_IMAGE_FILES[i]),
                                 {PICTURE_SIZE, 2 * PICTURE_SIZE});
        return drawn;
    }();
    // Any out-of-range image falls back to the blank IMAGE_NONE icon.
    const int index = image >= 0 && image < ROW_IMAGE_COUNT ? image : IMAGE_NONE;
    return icons[std::size_t(index)];
}

const QIcon& cubeIcon(int picture) {
    static const std::array<QIcon, CUBE_PICTURES> icons = [] {
        std::array<QIcon, CUBE_PICTURES> drawn;
        for (int i = 0; i < CUBE_PICTURES; ++i)
            drawn[std::size_t(i)] =
                drawnIcon(QStringLiteral("cube-%1-%2")
                              .arg(QLatin1String(CUBE_COLOURS[std::size_t(i / CUBE_STEPS)]))
                              .arg(i % CUBE_STEPS),
                          {PICTURE_SIZE, 2 * PICTURE_SIZE});
        return drawn;
    }();
    static const QIcon none;
    // CUBE_EMPTY is tested before the range check, so it gets the blank row picture, while other
    // out-of-range numbers get a null icon.
    if (picture == CUBE_EMPTY)
        return rowImageIcon(IMAGE_NONE);
    if (picture < 0 || picture >= CUBE_PICTURES)
        return none;
    return icons[std::size_t(picture)];
}

const QIcon& programIcon() {
    static const QIcon icon =
        drawnIcon(QStringLiteral("program"), {16, 22, 24, 32, 48, 64, 128, 256});
    return icon;
}

const QIcon& aboutPicture() {
    static const QIcon icon =
        drawnIcon(QStringLiteral("about"), {QSize(120, 250), QSize(240, 500)});
    return icon;
}

} // namespace orvane
