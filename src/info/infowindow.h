#pragma once

#include "listview/listview.h"

#include <QPushButton>
#include <QWidget>

#include <functional>

namespace orvane {

// The server info window: the list of servers on the left, the selected server's players
// and, in a pane opened on demand, its rules. Created once, hidden by its close box. It
// only places its controls and tells what the user did; the program draws into it.
class InfoWindow : public QWidget {
    Q_OBJECT
public:
    // `servers` is the model of the main server list: this window shows its labels, through
    // a model of that column alone.
    explicit InfoWindow(QAbstractItemModel& servers, QWidget* parent = nullptr);

    ListView& serverList() { return *servers_; }
    ListView& playerList() { return *players_; }
    ListView& rulesList() { return *rules_; }
    QPushButton& upButton() { return *up_; }
    QPushButton& downButton() { return *down_; }
    QPushButton& rulesButton() { return *rulesToggle_; }
    QPushButton& updateButton() { return *update_; }

    bool rulesShown() const { return rulesShown_; }
    // Opens or closes the rules pane: the window grows or shrinks by the pane's width.
    void toggleRulesPane();

    // Called when the close box hides the window.
    std::function<void()> closed;

    // Places the controls for the window's size and the pane's state. With the pane
    // closed it takes the window's width as the left part's; with the pane open, what
    // lies beyond the left part as the pane's.
    void layoutInfoWindow();

signals:
    void serverClicked();
    void serverMenuRequested();
    void tableMenuRequested();
    // Enter or a double click in the server list.
    void connectRequested();
    // F5 in any of the three lists.
    void refreshRequested();
    void stepRequested(bool up);
    void rulesPaneToggled(bool shown);
    void updateClicked();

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
    bool rulesShown_ = false;
    int leftPaneWidth_ = 0;
    int rulesPaneWidth_ = 200;
};

} // namespace orvane
