#pragma once

#include "gamesearch.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace orvane {

class GameSearch;

// "HL Path": the game's command line, typed, picked with a file chooser, or found by a
// search of the fixed drives that runs on a worker while the dialog stays usable.
class GamePathDialog : public QDialog {
    Q_OBJECT
public:
    // OK stores the field into `gamePath`; Cancel and the close box store nothing.
    explicit GamePathDialog(std::string& gamePath, QWidget* parent = nullptr);
    ~GamePathDialog() override;

    QLineEdit& pathField() { return *field_; }
    QPushButton& searchButton() { return *searchButton_; }
    QPushButton& browseButton() { return *browseButton_; }
    QPushButton& okButton() { return *okButton_; }
    QPushButton& cancelButton() { return *cancelButton_; }
    bool searchRunning() const { return search_ != nullptr; }

    // Where a search looks: Steam's folders, then the machine's fixed drives, unless
    // replaced.
    std::function<SearchPlan()> searchPlan;
    // Asks whether a find is the game, on the UI thread while the worker waits.
    std::function<bool(const QString& path)> confirmFind;
    // The file chooser: a full path, or nothing when the user cancels.
    std::function<QString()> chooseFile;
    // Handed to each search: called on its worker as a folder is opened.
    std::function<void(const std::string& folder)> folderListed;

    // Closing stops a running search first, and a stopped search gives the field back
    // its text from before the search.
    void done(int result) override;

private:
    void toggleSearch();
    void startSearch();
    void stopSearch();
    void askAboutFind(const QString& path);
    void searchEnded(bool confirmed);
    void browse();

    std::string& gamePath_;
    QLineEdit* field_;
    QPushButton* searchButton_;
    QPushButton* browseButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    GameSearch* search_ = nullptr; // the running search, a child of the dialog
    QString textBeforeSearch_;
};

} // namespace orvane
