#pragma once

#include "listview/listview.h"

#include <QPushButton>
#include <QWidget>

namespace orvane {

// The player finder window: the find masks on the left, the players they found on the
// right. Created once, hidden by its close box.
class FinderWindow : public QWidget {
    Q_OBJECT
public:
    explicit FinderWindow(QWidget* parent = nullptr);

    ListView& maskList() { return *masks_; }
    ListView& foundPlayerList() { return *found_; }
    ListView& hiddenList() { return *hidden_; }

    void layoutFinderWindow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ListView* found_;
    ListView* masks_;
    ListView* hidden_;
    QPushButton* add_;
    QPushButton* history_;
};

} // namespace orvane
