#pragma once

#include "linklabel.h"

#include <QDialog>

namespace orvane {

// "About": the program's name and version beside its picture, what it is, and the web
// and mail addresses as links.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(LinkOpener open = desktopLinkOpener(), QWidget* parent = nullptr);
};

// The web link's text: the address given when the build was configured, or else a file:
// link to the README installed with the program that runs from `programFolder`.
QString aboutWebAddress(const QString& programFolder);

} // namespace orvane
