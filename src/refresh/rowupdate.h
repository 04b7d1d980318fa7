#pragma once

#include <functional>
#include <string>

namespace orvane {

class ListView;
struct Settings;

// The main window's connect command; its row argument names the row to connect to.
constexpr int CONNECT_COMMAND = 32777;

// A cell, a label or a tooltip is read back into 64 bytes: at most 63 characters.
constexpr std::size_t ROW_TEXT_READ_MAX = 63;

// Turns the records of the main server list into its cells, row icons and tray tooltip,
// and fires the auto-connect of a row whose condition holds. Holds no state of its own: it
// decodes the stored details reply on every call, so a row that stops answering keeps
// showing its last reply. Runs on the UI thread; workers reach it through onUiThread.
class RowUpdater {
public:
    RowUpdater(ListView& mainList, const Settings& settings);

    // Redraws one row from its record. `ping` -1 keeps the row's status, any other value
    // becomes the new status.
    void updateRow(int row, int ping);
    // updateRow(row, -1) for every row; the count is read again before each row, since a
    // row update may fire a connect that changes the list.
    void updateAllRows();
    void markBanned(int row);
    // The row has a record and its status is not "timeout".
    bool notTimedOut(int row) const;

    // Calls out; each may be empty.
    // A row whose server answered: the bytes of its details reply and its free slots.
    std::function<void(int row, char os, char type, int passworded, int freeSlots)> setRowIcons;
    // A row without a current answer.
    std::function<void(int row)> clearRowIcons;
    // The tooltip bytes of the first selected row, already cut to what the tray holds.
    std::function<void(const std::string& tooltip)> setTrayTooltip;
    // Sends the main window a command with a row argument and returns once it is handled.
    std::function<void(int command, int row)> sendCommand;

private:
    ListView& view_;
    const Settings& settings_;
};

} // namespace orvane
