#pragma once

#include "store/settings.h"

#include <QObject>

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace orvane {

class ListView;

// The refresh times, in seconds, of slider positions 0 to 7; 0 refreshes only on command.
// Position 8 stands for a time the user types into the field.
inline constexpr std::array<int, 8> refreshSteps = {0, 5, 10, 15, 20, 30, 45, 60};
constexpr int REFRESH_SLIDER_TYPED = 8;

// The option panel under the main server list: the column switches, which show and hide
// the list's columns, and the refresh-time controls, which set REFRESHTIME. Its controls
// are children of the main window's client area and start hidden; `layout` places them.
class OptionPanel : public QObject {
    Q_OBJECT
public:
    // `settings` must outlive the panel; the panel reads and writes REFRESHTIME and the
    // `shown` flags of the column table.
    OptionPanel(QWidget* client, Settings& settings, QObject* parent = nullptr);

    // A panel control (panelcontrols.h), or null.
    QWidget* control(int id) const;
    // The switch of logical column 1 ... COLUMN_COUNT - 1, or null.
    QPushButton* columnSwitch(int logical) const;
    QSlider* refreshSlider() const { return slider_; }
    QLineEdit* refreshField() const { return field_; }

    bool columnsPanelShown() const { return columnsPanelShown_; }
    bool refreshPanelShown() const { return refreshPanelShown_; }

    void toggleColumnsPanel();
    void toggleRefreshPanel();
    // "Refresh time:": takes the typed time and hides the refresh group.
    void applyTypedRefreshTime();
    // Reads the switch of `logical` and makes the column follow it.
    void columnSwitchClicked(int logical);

    // Start-up: the slider and the field from REFRESHTIME, the switches from the column
    // table. Neither changes a setting.
    void setupRefreshSlider();
    void setSwitchesFromSettings();

    // Places `list` and the controls in `client` for its current size; hidden groups'
    // controls are hidden.
    void layout(QWidget* client, ListView* list) const;

    // Called when a switch has changed a column's `shown` flag; the list's columns are
    // managed by the main window.
    std::function<void(int logical, bool shown)> columnSwitched;
    // Called after a group was shown or hidden, to lay the whole window out again.
    std::function<void()> relayout;

private:
    void refreshSliderMoved(int position);
    void showRefreshTime();

    Settings& settings_;
    bool columnsPanelShown_ = false;
    bool refreshPanelShown_ = false;
    QPushButton* columnsButton_;
    std::array<QPushButton*, COLUMN_COUNT - 1> switches_;
    QPushButton* refreshButton_;
    QSlider* slider_;
    QLineEdit* field_;
};

// The number typed into the refresh-time field: its digits read as an unsigned 32-bit
// number, 0 when the text is empty or not such a number.
unsigned typedRefreshTime(const QString& text);

} // namespace orvane
