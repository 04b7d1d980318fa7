/*
 * Edits the game's command line, with a search that looks for the game on disk through a
 * GameSearch object. The Search button toggles the search: while it runs, its progress is written
 * into the field, each find is shown as a command line and put to the user through confirmFind,
 * and its end either keeps the confirmed find or restores the field and says nothing was found.
 * searchPlan, confirmFind and chooseFile are members set to the real plan, message box and file
 * dialog, so they can be replaced. Every way out stops the search first; only OK writes the field
 * back to the caller's string.
 */
#include "gamepathdialog.h"
#include "searchworker.h"
#include "steamfolders.h"

#include "listview/displaytext.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString BOX_CAPTION = QStringLiteral("Half-Life path");
const QString SEARCH_TEXT = QStringLiteral("Search");
const QString CANCEL_TEXT = QStringLiteral("Cancel");

// The box is modal; any answer but Yes, closing it included, counts as no.
bool askWithBox(QWidget* owner, const QString& path) {
    QMessageBox box(QMessageBox::NoIcon, BOX_CAPTION, QStringLiteral("Is this path true?\n") + path,
                    QMessageBox::Yes | QMessageBox::No, owner);
    return box.exec() == QMessageBox::Yes;
}

// The selected filter starts on the applications entry, so the dialog opens filtered to them while
// still offering all files; a cancelled dialog gives an empty string.
QString chooseWithDialog(QWidget* owner) {
    const QString applications = QStringLiteral("Applications (*.exe *.sh hl_linux)");
    QString selected = applications;
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Half-Life Path"), QString(),
                                        QStringLiteral("All files (*);;") + applications,
                                        &selected);
}

// A local path as the start of a command line.
QString commandLineOf(const QString& path) {
    // The path goes to the local file-name encoding, becomes one command-line word through
    // commandLineWord, and is decoded back for the field.
    return QFile::decodeName(
        QByteArray::fromStdString(commandLineWord(QFile::encodeName(path).toStdString())));
}

} // namespace

// gamePath is held by reference, so the caller's string must outlive the dialog; it is written
// only when the dialog is accepted.
GamePathDialog::GamePathDialog(std::string& gamePath, QWidget* parent)
    : QDialog(parent), searchPlan([] { return gameSearchPlan(); }),
      confirmFind([this](const QString& path) { return askWithBox(this, path); }),
      chooseFile([this] { return chooseWithDialog(this); }), gamePath_(gamePath),
      field_(new QLineEdit(this)), searchButton_(new QPushButton(SEARCH_TEXT, this)),
      browseButton_(new QPushButton(QStringLiteral("Browse..."), this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("HL Path"));
    // QLineEdit counts characters, not bytes; typedText applies GAME_PATH_MAX again when the text
    // is stored.
    field_->setMaxLength(int(GAME_PATH_MAX));
    field_->setText(displayText(gamePath_));
    // Cursor at the start so the front of a long path shows, not its tail.
    field_->setCursorPosition(0);
    field_->setMinimumWidth(360);
    okButton_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Half-Life location path:\n\ne.g.:\n"
                                                "C:\\SIERRA\\HALF-LIFE\\hl.exe -game cstrike "
                                                "-console"),
                                 this));
    layout->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(searchButton_);
    buttons->addWidget(browseButton_);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(searchButton_, &QPushButton::clicked, this, &GamePathDialog::toggleSearch);
    connect(browseButton_, &QPushButton::clicked, this, &GamePathDialog::browse);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// The children go after this: each stopped search waits there for its worker.
GamePathDialog::~GamePathDialog() {
    // Stops the search while the field and buttons it touches are still alive.
    stopSearch();
}

void GamePathDialog::done(int result) {
    // Stopping first restores the field, so accepting mid-search stores the text from before the
    // search rather than a progress line.
    stopSearch();
    if (result == Accepted)
        gamePath_ = typedText(field_->text(), GAME_PATH_MAX);
    QDialog::done(result);
}

void GamePathDialog::toggleSearch() {
    if (search_)
        stopSearch();
    else
        startSearch();
}

void GamePathDialog::startSearch() {
    textBeforeSearch_ = field_->text();
    // Parented to the dialog so a stopped search object lives until the dialog goes.
    search_ = new GameSearch(searchPlan(), this);
    search_->folderListed = folderListed;
    connect(search_, &GameSearch::progressed, field_, &QLineEdit::setText);
    connect(search_, &GameSearch::found, this, &GamePathDialog::askAboutFind);
    connect(search_, &GameSearch::finished, this, &GamePathDialog::searchEnded);
    searchButton_->setText(CANCEL_TEXT);
    // Started only after the connections, so no early report is missed.
    search_->start();
}

// A stopped search ends silently with the field as it was. The object stays with the
// dialog until the dialog goes, so a report already under way lands on a live object
// that nothing listens to any more.
void GamePathDialog::stopSearch() {
    if (!search_)
        return;
    search_->stop();
    // Cuts every connection from the search to the dialog and to the field, so late progress or
    // finds change nothing.
    search_->disconnect(this);
    search_->disconnect(field_);
    search_ = nullptr;
    field_->setText(textBeforeSearch_);
    searchButton_->setText(SEARCH_TEXT);
}

void GamePathDialog::askAboutFind(const QString& path) {
    // exec in confirmFind runs a nested event loop, during which the search can be stopped or a
    // new one started; the saved pointer tells whether this one still stands.
    GameSearch* asking = search_;
    field_->setText(commandLineOf(path));
    const bool confirmed = confirmFind(path);
    // The question may have outlived its search (the dialog closed, the search stopped).
    if (asking == search_)
        asking->answer(confirmed);
}

void GamePathDialog::searchEnded(bool confirmed) {
    // The search has ended on its own, so it is only forgotten, not stopped; the next click starts
    // a new one.
    search_ = nullptr;
    searchButton_->setText(SEARCH_TEXT);
    if (confirmed)
        return;
    field_->setText(textBeforeSearch_);
    QMessageBox box(QMessageBox::NoIcon, BOX_CAPTION,
                    QStringLiteral("Path not found. Probably Half-Life was not installed :)"),
                    QMessageBox::Ok);
    box.exec();
}

void GamePathDialog::browse() {
    const QString chosen = chooseFile();
    // An empty choice means the file dialog was cancelled, so the field stays as it was.
    if (!chosen.isEmpty())
        field_->setText(commandLineOf(chosen));
}

} // namespace orvane
