#pragma once

#include "listview/listview.h"

#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

namespace orvane {

// The player finder window: the find masks on the left, the players they found on the
// right. Created once, hidden by its close box. It edits the masks and marks the found
// rows of one server; for everything else it tells what the user did.
class FinderWindow : public QWidget {
    Q_OBJECT
public:
    explicit FinderWindow(QWidget* parent = nullptr);

    ListView& maskList() { return *masks_; }
    ListView& foundPlayerList() { return *found_; }
    ListView& hiddenList() { return *hidden_; }
    QPushButton& addButton() { return *add_; }
    QPushButton& historyButton() { return *history_; }

    void layoutFinderWindow();

    // The masks' texts, all of them or the selected ones, in list order.
    std::vector<std::string> masks() const;
    std::vector<std::string> selectedMasks() const;

    // A new empty mask at the end, its text open for typing.
    void addMask();
    // The selected masks go, from the last to the first.
    void deleteSelectedMasks();
    // The first selected mask's text opens for typing.
    void editSelectedMask();
    // Marks every found row whose server is the selected row's (itself included); with no
    // row selected, none.
    void markSameServer();

    // The selected found row's Player and Server cells; empty without a selection.
    std::string selectedPlayer() const;
    std::string selectedServer() const;

signals:
    // Masks were added, changed or deleted: a scan should follow.
    void masksChanged();
    // The mask selection changed: the found list shows the players of the selected masks.
    void maskSelectionChanged();
    // The window came on screen: the found list should show what the scans found.
    void shown();
    void scanRequested();
    void connectRequested();
    void serverInfoRequested();
    void maskMenuRequested();
    void foundMenuRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finishMaskEdit(int row, const QString& text);
    // Runs a reaction to a click or change of either list unless one is running: the
    // list changes a reaction makes do not start another.
    template <class F> void react(F reaction);

    ListView* found_;
    ListView* masks_;
    ListView* hidden_;
    QPushButton* add_;
    QPushButton* history_;
    bool markingActive_ = false;
};

} // namespace orvane
