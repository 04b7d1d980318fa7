#pragma once

#include "listview/listview.h"

#include <QPushButton>
#include <QWidget>

#include <functional>

namespace orvane {

// The server info window: the list of servers on the left, the selected server's players
// and, in a pane opened on demand, its rules. Created once, hidden by its close box.
class InfoWindow : public QWidget {
    Q_OBJECT
public:
    // `servers` is the model of the main server list: this window shows its labels.
    explicit InfoWindow(QAbstractItemModel& servers, QWidget* parent = nullptr);

    ListView& serverList() { return *servers_; }
    ListView& playerList() { return *players_; }
    ListView& rulesList() { return *rules_; }

    // Called when the close box hides the window.
    std::function<void()> closed;

    void layoutInfoWindow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ListView* servers_;
    ListView* players_;
    ListView* rules_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* rulesToggle_;
    QPushButton* update_;
};

} // namespace orvane
