#pragma once

#include "masterprotocol.h"

#include "listview/listview.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace orvane {

struct SearchProgress;
struct Settings;

// The Internet servers window: the filters on top, Fetch and Stop, the progress and the
// status line, and the list of the servers found, shown through the main list's model
// class. The filters and the window's size are read from `settings` and written back as
// they change; a size left at the start size stays 0 there. It tells with signals what
// the user did; the program fetches and adds.
class InternetWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int START_WIDTH = 860;
    static constexpr int START_HEIGHT = 520;

    InternetWindow(QAbstractItemModel& servers, Settings& settings, QWidget* parent = nullptr);

    ListView& serverList() { return *list_; }
    QComboBox& gameBox() { return *game_; }
    QLineEdit& mapField() { return *map_; }
    QComboBox& regionBox() { return *region_; }
    QCheckBox& notEmptyBox() { return *notEmpty_; }
    QCheckBox& notFullBox() { return *notFull_; }
    QCheckBox& noPasswordBox() { return *noPassword_; }
    QCheckBox& dedicatedBox() { return *dedicated_; }
    QCheckBox& secureBox() { return *secure_; }
    QSpinBox& capBox() { return *cap_; }
    QPushButton& fetchButton() { return *fetch_; }
    QPushButton& stopButton() { return *stop_; }
    QPushButton& addButton() { return *add_; }
    QLabel& statusLine() { return *status_; }
    QProgressBar& progressBar() { return *progress_; }

    // The filters as set now.
    MasterFilter filter() const;
    MasterRegion region() const;
    std::size_t cap() const;

    // Shows how far the search has come.
    void showProgress(const SearchProgress& progress, const QString& status);

signals:
    // Fetch, or Enter anywhere in the window.
    void fetchRequested();
    void stopRequested();
    // The button, Ins in the list, or a double click on a row.
    void addRequested();
    void listMenuRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void storeFilters();

    Settings& settings_;
    QComboBox* game_;
    QLineEdit* map_;
    QComboBox* region_;
    QCheckBox* notEmpty_;
    QCheckBox* notFull_;
    QCheckBox* noPassword_;
    QCheckBox* dedicated_;
    QCheckBox* secure_;
    QSpinBox* cap_;
    QPushButton* fetch_;
    QPushButton* stop_;
    QPushButton* add_;
    QProgressBar* progress_;
    QLabel* status_;
    ListView* list_;
};

} // namespace orvane
