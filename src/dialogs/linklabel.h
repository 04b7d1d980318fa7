#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

namespace orvane {

// What a link's text opens: a web or local address as it is written, any other text as a
// mail address. Only a text beginning with "http" in small letters (or "file:") is an
// address; "HTTP://x" is mailed to.
QUrl linkTarget(const QString& text);

// Hands an address to the desktop's default handler.
using LinkOpener = std::function<void(const QUrl&)>;
LinkOpener desktopLinkOpener();

// A text in blue under a hand cursor; a press hands its target to `open`.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, LinkOpener open, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    LinkOpener open_;
};

} // namespace orvane
