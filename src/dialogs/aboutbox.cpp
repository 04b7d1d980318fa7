/*
 * Builds the About dialog: a picture fixed to the top left, and beside it a column of centred
 * texts with the product title in bold, the web link and two mail links, then an OK button that
 * accepts the dialog. Each link is a LinkLabel made with the same opener passed to the
 * constructor. The web link's text comes from aboutWebAddress, which prefers an address set at
 * configure time over a file link into the program's own install.
 */
#include "aboutbox.h"

#include "core/programinfo.h"
#include "dialogs/aboutaddresses.h"
#include "listview/pictureset.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orvane {

namespace {

// The picture's size in device-independent pixels; the pixmap is asked for at the window's pixel
// ratio so it stays sharp on dense screens.
constexpr QSize PICTURE_SIZE(120, 250);

QLabel* centredText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QString aboutWebAddress(const QString& programFolder) {
    // An empty configured address counts as none given, so the README link is used instead.
    const QString configured = QString::fromUtf8(ABOUT_WEB_ADDRESS);
    if (!configured.isEmpty())
        return configured;
    // cleanPath folds any "." or ".." parts of the joined path before it becomes a file: URL.
    return QUrl::fromLocalFile(QDir::cleanPath(programFolder + QLatin1Char('/') +
                                               QString::fromUtf8(INSTALLED_README_FROM_PROGRAM)))
        .toString();
}

AboutBox::AboutBox(LinkOpener open, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));

    auto* picture = new QLabel(this);
    picture->setPixmap(aboutPicture().pixmap(PICTURE_SIZE, devicePixelRatioF()));
    picture->setFixedSize(PICTURE_SIZE);

    // "Orvane v.1.55" on two lines.
    auto* product = centredText(
        QString::fromLatin1(PROGRAM_TITLE).replace(QLatin1String(" v."), QLatin1String("\nv.")),
        this);
    // The object name lets the title label be found by name, among the dialog's many plain labels.
    product->setObjectName(QStringLiteral("product"));
    // A copy of the label's own font, so only the weight changes.
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);

    // Stretches on both sides keep the "mail to:" text and its link together in the middle.
    auto* mailLine = new QHBoxLayout;
    mailLine->addStretch();
    mailLine->addWidget(new QLabel(QStringLiteral("mail to:"), this));
    mailLine->addWidget(new LinkLabel(QString::fromUtf8(ABOUT_MAIL_ADDRESS), open, this));
    mailLine->addStretch();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addSpacing(6);
    texts->addWidget(centredText(
        QStringLiteral("A monitor for Half-Life and\nCounter-Strike game servers"), this));
    texts->addWidget(centredText(QStringLiteral("It asks the servers over UDP,\nfinds "
                                                "players by masks\nand starts the game on one"),
                                 this));
    texts->addWidget(
        centredText(QStringLiteral("Written in C++ with Qt,\nLinux first. Read more here:"), this));
    texts->addSpacing(6);
    texts->addWidget(
        new LinkLabel(aboutWebAddress(QCoreApplication::applicationDirPath()), open, this));
    texts->addLayout(mailLine);
    texts->addWidget(new LinkLabel(QString::fromUtf8(ABOUT_SECOND_MAIL_ADDRESS), open, this));
    texts->addStretch();
    texts->addWidget(ok, 0, Qt::AlignHCenter);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addLayout(texts);
    // Taken after every widget is in place, so the dialog is fixed at exactly the size its
    // contents ask for and cannot be resized.
    setFixedSize(sizeHint());
}

} // namespace orvane
