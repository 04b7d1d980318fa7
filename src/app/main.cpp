#include "program.h"
#include "terminationsignal.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The windows are only hidden, never closed; the program ends through its exit
    // sequence alone.
    QApplication::setQuitOnLastWindowClosed(false);
    orvane::Program program(std::filesystem::current_path());
    orvane::exitOnTerminationSignal([&program] { program.exitAfterSignal(); });
    program.start();
    QApplication::exec();
    return 1;
}
