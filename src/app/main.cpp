#include "core/programinfo.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QDialog mainWindow;
    mainWindow.setWindowTitle(QString::fromLatin1(orvane::PROGRAM_TITLE));
    mainWindow.resize(640, 400);
    mainWindow.show();
    app.exec();
    // Every end of the program reports status 1.
    return 1;
}
