/*
 * Tests OptionPanel, the two groups of controls below the server list: one switch per column and
 * the refresh time's slider and field. The Window helper sets up a client area and a list,
 * connects the panel's relayout and columnSwitched hooks to count layouts and record reports, sets
 * the switches and slider from the settings, and lays everything out once. Each test then drives
 * the panel through its toggles or real mouse and key events. It checks the geometry, the Settings
 * fields, the field's text and whether the field can be edited.
 */
#include "app/optionpanel.h"
#include "app/panelcontrols.h"
#include "listview/listview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>
#include <vector>

using namespace orvane;

namespace {

// A client area as the main window has it: the list and the panel, laid out again
// whenever a group comes or goes.
struct Window {
    // Members are built in the order declared, and panel is built from client and settings, so
    // those two must come before it.
    Settings settings;
    QWidget client;
    // The list has client as its parent, so client deletes it; the raw pointer owns nothing.
    ListView* list = new ListView(&client);
    OptionPanel panel{&client, settings};
    // Counts only the panel's relayout calls; the direct layout call in the constructor is not
    // counted.
    int layouts = 0;
    // Each entry is a logical column and whether its switch was turned on, in the order the panel
    // reported them.
    std::vector<std::pair<int, bool>> switched;

    explicit Window(int refreshTime = 10) {
        // The time has to be in the settings before setupRefreshSlider reads it to place the
        // thumb.
        settings.refreshSeconds = refreshTime;
        client.resize(700, 300);
        panel.relayout = [this] {
            ++layouts;
            panel.layout(&client, list);
        };
        panel.columnSwitched = [this](int logical, bool shown) {
            switched.emplace_back(logical, shown);
        };
        // The hooks are connected before the switches and slider are set, so any report made
        // during set-up would be recorded; switchesFollowSettingsAtStartUp relies on there being
        // none.
        panel.setSwitchesFromSettings();
        panel.setupRefreshSlider();
        panel.layout(&client, list);
        client.show();
    }

    QWidget* control(int id) const { return panel.control(id); }
    QSlider* slider() const { return panel.refreshSlider(); }
    QLineEdit* field() const { return panel.refreshField(); }
};

} // namespace

class OptionPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Groups come and go by the menu's toggles and the panel's own buttons; the window is
    // laid out each time, and the refresh group moves up when the switches go.
    void groupsShowAndHide() {
        Window w;
        QVERIFY(!w.control(PANEL_COLUMNS_BUTTON)->isVisible());
        QCOMPARE(w.list->geometry(), QRect(0, 0, 700, 300));

        w.panel.toggleColumnsPanel();
        w.panel.toggleRefreshPanel();
        QCOMPARE(w.layouts, 2);
        QCOMPARE(w.list->geometry(), QRect(0, 0, 700, 254));
        QCOMPARE(w.control(PANEL_SWITCH_AUTOCONNECT)->geometry(), QRect(584, 256, 80, 21));
        QCOMPARE(w.control(PANEL_REFRESH_FIELD)->geometry(), QRect(169, 279, 80, 21));
        QVERIFY(w.control(PANEL_SWITCH_MAP)->isVisible());
        QVERIFY(w.control(PANEL_REFRESH_SLIDER)->isVisible());

        QTest::mouseClick(w.control(PANEL_COLUMNS_BUTTON), Qt::LeftButton);
        QVERIFY(!w.panel.columnsPanelShown());
        QVERIFY(!w.control(PANEL_COLUMNS_BUTTON)->isVisible());
        QVERIFY(!w.control(PANEL_SWITCH_MAP)->isVisible());
        QCOMPARE(w.list->geometry(), QRect(0, 0, 700, 277));
        QCOMPARE(w.control(PANEL_REFRESH_BUTTON)->geometry(), QRect(3, 279, 80, 21));

        w.panel.toggleRefreshPanel();
        QVERIFY(!w.control(PANEL_REFRESH_SLIDER)->isVisible());
        QCOMPARE(w.list->geometry(), QRect(0, 0, 700, 300));
        QCOMPARE(w.layouts, 4);
    }

    // Numbers outside the panel's controls and columns without a switch name nothing.
    void unknownControlsAreNone() {
        Window w;
        QVERIFY(!w.control(-1));
        QVERIFY(!w.control(PANEL_CONTROL_COUNT));
        QVERIFY(!w.panel.columnSwitch(COLUMN_ADDRESS));
        QVERIFY(!w.panel.columnSwitch(COLUMN_COUNT));
    }

    // Positions 0 to 7 stand for fixed times (0 is manual, 1 is 5, 2 is 10 and 7 is 60 seconds),
    // and 8 stands for a time the user types. A time matching no step, such as 25, or one past
    // every step, such as 600, puts the thumb at 8, but setting up never changes the stored time.
    void setupRefreshSlider_data() {
        QTest::addColumn<int>("refreshTime");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("manual") << 0 << 0 << "manual (F5)";
        QTest::newRow("default") << 10 << 2 << "10";
        QTest::newRow("last step") << 60 << 7 << "60";
        QTest::newRow("own time") << 25 << 8 << "25";
        QTest::newRow("longer than any step") << 600 << 8 << "600";
    }
    void setupRefreshSlider() {
        QFETCH(int, refreshTime);
        Window w(refreshTime);
        QTEST(w.slider()->value(), "position");
        QTEST(w.field()->text(), "text");
        QVERIFY(w.field()->isReadOnly());
        QCOMPARE(w.settings.refreshSeconds, refreshTime);
    }

    void sliderSetsRefreshTime_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("refreshTime");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("0: manual") << 0 << 0 << "manual (F5)" << true;
        QTest::newRow("1") << 1 << 5 << "5" << true;
        QTest::newRow("3") << 3 << 15 << "15" << true;
        QTest::newRow("5") << 5 << 30 << "30" << true;
        QTest::newRow("7") << 7 << 60 << "60" << true;
        // Moving to 8 keeps the current time of 10 and makes the field editable instead of writing
        // a step's time.
        QTest::newRow("8: typed, time kept") << 8 << 10 << "10" << false;
    }
    void sliderSetsRefreshTime() {
        QFETCH(int, position);
        Window w(10);
        w.slider()->setValue(position);
        QTEST(w.settings.refreshSeconds, "refreshTime");
        QTEST(w.field()->text(), "text");
        QTEST(w.field()->isReadOnly(), "readOnly");
    }

    // REFRESHTIME follows the thumb step by step, and leaving position 8 closes the field.
    void sliderDraggedAcrossPositions() {
        Window w(10);
        w.slider()->setFocus();
        // End takes the thumb to 8, the last position, and Left moves it back to 7, which stands
        // for 60 seconds.
        QTest::keyClick(w.slider(), Qt::Key_End);
        QVERIFY(!w.field()->isReadOnly());
        QCOMPARE(w.settings.refreshSeconds, 10);
        QTest::keyClick(w.slider(), Qt::Key_Left);
        QCOMPARE(w.settings.refreshSeconds, 60);
        QVERIFY(w.field()->isReadOnly());
        QTest::keyClick(w.slider(), Qt::Key_Home);
        QCOMPARE(w.settings.refreshSeconds, 0);
        QCOMPARE(w.field()->text(), QString("manual (F5)"));
    }

    // A time of the user's own puts the slider at 8 with the field closed; taking the
    // thumb there and letting it go opens the field without changing the time.
    void ownTimeOpensOnlyWhenChosen() {
        Window w(25);
        w.panel.toggleRefreshPanel();
        QVERIFY(w.field()->isReadOnly());
        QSlider* slider = w.slider();
        // Position 8 is the slider's maximum, so the thumb is at the right end; pressing and
        // releasing it there counts as choosing 8 even though the value was already 8.
        const QPoint thumb(slider->width() - 4, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
        QVERIFY(slider->isSliderDown());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb);
        QCOMPARE(slider->value(), 8);
        QVERIFY(!w.field()->isReadOnly());
        QCOMPARE(w.settings.refreshSeconds, 25);
        QCOMPARE(w.field()->text(), QString("25"));
    }

    // A typed 2 or 3 is raised to 5, while 4 is kept. Keys that are not digits are dropped from
    // the field, so "1a2" arrives as 12. 4294967295 is read as an unsigned number and becomes -1
    // as an int, which is raised to 5 like a small time. 4294967296 cannot be read at all and
    // becomes manual.
    void typedRefreshTime_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("refreshTime");
        QTest::newRow("2 is too often") << "2" << 5;
        QTest::newRow("3 is too often") << "3" << 5;
        QTest::newRow("4") << "4" << 4;
        QTest::newRow("0 is manual") << "0" << 0;
        QTest::newRow("empty is manual") << "" << 0;
        QTest::newRow("25") << "25" << 25;
        QTest::newRow("letters are not taken") << "1a2" << 12;
        QTest::newRow("largest int") << "2147483647" << 2147483647;
        QTest::newRow("past int wraps negative") << "4294967295" << 5;
        QTest::newRow("past unsigned is unreadable") << "4294967296" << 0;
    }
    void typedRefreshTime() {
        QFETCH(QString, typed);
        Window w(10);
        w.panel.toggleRefreshPanel();
        // Putting the thumb at 8 makes the field editable; the field is then emptied with
        // select-all and Backspace so the typed text is all it holds.
        w.slider()->setValue(8);
        QLineEdit* field = w.field();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        // Clicking the group's own button is what takes the typed text, and it also hides the
        // group.
        QTest::mouseClick(w.control(PANEL_REFRESH_BUTTON), Qt::LeftButton);
        QTEST(w.settings.refreshSeconds, "refreshTime");
        // The group is gone; slider and field keep what they showed.
        QVERIFY(!w.panel.refreshPanelShown());
        QVERIFY(!field->isVisible());
        QCOMPARE(w.slider()->value(), 8);
        QVERIFY(!field->isReadOnly());
    }

    // typedRefreshTime trims spaces and reads what is left as an unsigned number; text that is not
    // a number, a minus sign and anything past 4294967295 all give 0.
    void fieldTextIsReadAsUnsigned_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<unsigned>("value");
        QTest::newRow("number") << "45" << 45u;
        QTest::newRow("spaces around") << " 45 " << 45u;
        QTest::newRow("manual text") << "manual (F5)" << 0u;
        QTest::newRow("sign") << "-5" << 0u;
        QTest::newRow("largest") << "4294967295" << 4294967295u;
        QTest::newRow("too large") << "99999999999999999999999" << 0u;
    }
    void fieldTextIsReadAsUnsigned() {
        QFETCH(QString, text);
        QTEST(orvane::typedRefreshTime(text), "value");
    }

    // Each switch stands for its logical column: a click stores the switch's state and
    // hands it on; the other columns are left alone.
    void switchShowsAndHidesItsColumn_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("logical");
        QTest::newRow("IP:Port") << int(PANEL_SWITCH_IP_PORT) << int(COLUMN_IP_PORT);
        QTest::newRow("Server Name") << int(PANEL_SWITCH_NAME) << int(COLUMN_NAME);
        QTest::newRow("Map") << int(PANEL_SWITCH_MAP) << int(COLUMN_MAP);
        QTest::newRow("Mod") << int(PANEL_SWITCH_MOD) << int(COLUMN_MOD);
        QTest::newRow("Players") << int(PANEL_SWITCH_PLAYERS) << int(COLUMN_PLAYERS);
        QTest::newRow("Ping") << int(PANEL_SWITCH_PING) << int(COLUMN_PING);
        QTest::newRow("Auto Connect") << int(PANEL_SWITCH_AUTOCONNECT) << int(COLUMN_AUTOCONNECT);
    }
    void switchShowsAndHidesItsColumn() {
        QFETCH(int, id);
        QFETCH(int, logical);
        Window w;
        w.panel.toggleColumnsPanel();
        auto* button = qobject_cast<QPushButton*>(w.control(id));
        QVERIFY(button);
        QCOMPARE(button, w.panel.columnSwitch(logical));
        QVERIFY(button->isChecked());
        // Two clicks put the column back as it was, so an equal table afterwards shows that no
        // other column changed on the way.
        const ColumnTable before = w.settings.columnTable;

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isChecked());
        QCOMPARE(w.settings.columnTable[logical].shown, 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w.settings.columnTable[logical].shown, 1);

        const std::vector<std::pair<int, bool>> expected = {{logical, false}, {logical, true}};
        QCOMPARE(w.switched, expected);
        QCOMPARE(w.settings.columnTable, before);
    }

    // Start-up sets the switches from the settings without reporting clicks.
    void switchesFollowSettingsAtStartUp() {
        Window w;
        w.settings.columnTable[COLUMN_MAP].shown = 0;
        w.settings.columnTable[COLUMN_PING].shown = 0;
        w.panel.setSwitchesFromSettings();
        // The loop starts at logical column 1; every column from there up to COLUMN_COUNT must
        // have a switch, or the dereference fails.
        for (int logical = 1; logical < COLUMN_COUNT; ++logical) {
            const bool shown = logical != COLUMN_MAP && logical != COLUMN_PING;
            QCOMPARE(w.panel.columnSwitch(logical)->isChecked(), shown);
        }
        QVERIFY(w.switched.empty());
    }
};

QTEST_MAIN(OptionPanelTest)
#include "tst_optionpanel.moc"
