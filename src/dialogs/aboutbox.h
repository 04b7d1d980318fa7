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

} // namespace orvane
