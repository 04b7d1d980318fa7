/*
 * Builds the Internet servers window: filters for the game folder, map, region, five server
 * conditions and the most servers to fetch, the Fetch, Stop and Add buttons, a progress bar, the
 * server list over a model passed in, and a status line. The controls start from the settings, and
 * every change to a filter writes it straight back through storeFilters; each resize writes back
 * the window's size. The window fetches nothing itself: buttons, keys and list actions become
 * signals, filter(), region() and cap() read the current choices, and showProgress draws the
 * SearchProgress and status text the program hands it.
 */
#include "internetwindow.h"
#include "internetsearch.h"

#include "store/columns.h"
#include "store/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace orvane {

namespace {

// The regions as the list offers them, with their request bytes.
struct RegionChoice {
    const char* text;
    MasterRegion region;
};
// The combo box lists the regions in this order; each region's value is stored as its item's data,
// so the choice is read back by value and not by position.
constexpr std::array<RegionChoice, 9> REGIONS{{
    {"All", MasterRegion::All},
    {"US East", MasterRegion::UsEast},
    {"US West", MasterRegion::UsWest},
    {"South America", MasterRegion::SouthAmerica},
    {"Europe", MasterRegion::Europe},
    {"Asia", MasterRegion::Asia},
    {"Australia", MasterRegion::Australia},
    {"Middle East", MasterRegion::MiddleEast},
    {"Africa", MasterRegion::Africa},
}};

// The game folders of the Half-Life engine's games; any other may be typed.
constexpr const char* GAME_FOLDERS[] = {"cstrike", "czero",   "valve",    "dod",
                                        "tfc",     "gearbox", "ricochet", "dmc"};

// Both the spin box's upper bound and the clamp of the stored cap use this value.
constexpr int CAP_MAX = 1000000;

// The explicit size makes every byte of the string count, a zero byte included.
QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

InternetWindow::InternetWindow(QAbstractItemModel& servers, Settings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), game_(new QComboBox(this)),
      map_(new QLineEdit(this)), region_(new QComboBox(this)),
      notEmpty_(new QCheckBox(QStringLiteral("Not empty"), this)),
      notFull_(new QCheckBox(QStringLiteral("Not full"), this)),
      noPassword_(new QCheckBox(QStringLiteral("No password"), this)),
      dedicated_(new QCheckBox(QStringLiteral("Dedicated only"), this)),
      secure_(new QCheckBox(QStringLiteral("Secure only"), this)), cap_(new QSpinBox(this)),
      fetch_(new QPushButton(QStringLiteral("Fetch"), this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      add_(new QPushButton(QStringLiteral("Add to My List"), this)),
      progress_(new QProgressBar(this)), status_(new QLabel(this)),
      list_(new ListView(&servers, this)) {
    setWindowTitle(QStringLiteral("Internet servers"));
    setObjectName(QStringLiteral("internetWindow"));

    // A typed folder becomes the current text without being added to the list.
    game_->setEditable(true);
    game_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* folder : GAME_FOLDERS)
        game_->addItem(QString::fromLatin1(folder));
    // This comes after the items are added, because adding the first item to an empty editable box
    // sets its text; the stored folder then shows even when it is not in the list.
    game_->setEditText(fromBytes(settings.internetGame));
    map_->setText(fromBytes(settings.internetMap));
    map_->setPlaceholderText(QStringLiteral("any"));
    for (const RegionChoice& choice : REGIONS)
        region_->addItem(QString::fromLatin1(choice.text), int(choice.region));
    // findData gives -1 for a value not in the list, and max turns that into the first item, All.
    region_->setCurrentIndex(
        std::max(0, region_->findData(int(masterRegionOf(settings.internetRegion)))));
    const std::array<std::pair<QCheckBox*, int*>, 5> boxes{{
        {notEmpty_, &settings.internetNotEmpty},
        {notFull_, &settings.internetNotFull},
        {noPassword_, &settings.internetNoPassword},
        {dedicated_, &settings.internetDedicated},
        {secure_, &settings.internetSecure},
    }};
    // Any nonzero stored value checks its box.
    for (const auto& [box, setting] : boxes)
        box->setChecked(*setting != 0);
    cap_->setRange(1, CAP_MAX);
    cap_->setGroupSeparatorShown(true);
    // A stored 0 shows as 1, and 5,000,000 shows as 1,000,000.
    cap_->setValue(std::clamp(settings.internetCap, 1, CAP_MAX));
    progress_->setTextVisible(false);
    // With a range of 0 to 1 and a value of 0, the bar starts empty until a fetch reports.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    stop_->setEnabled(false);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        list_->horizontalHeader()->resizeSection(column,
                                                 COLUMN_INFO[std::size_t(column)].defaultWidth);
    // Every label here is an address; the name gets the room the main list gives labels.
    list_->horizontalHeader()->resizeSection(COLUMN_ADDRESS, 150);
    // These two widths override the defaults set in the loop above, so they must come after it.
    list_->horizontalHeader()->resizeSection(COLUMN_NAME, 220);
    list_->setColumnHidden(COLUMN_AUTOCONNECT, true);

    auto* filters = new QGridLayout;
    // The & in the text marks the mnemonic letter, and the buddy is the control that Alt with that
    // letter focuses.
    const auto label = [this](const char* text, QWidget* buddy) {
        auto* made = new QLabel(QString::fromLatin1(text), this);
        made->setBuddy(buddy);
        return made;
    };
    filters->addWidget(label("&Game:", game_), 0, 0);
    filters->addWidget(game_, 0, 1);
    filters->addWidget(label("&Map:", map_), 0, 2);
    filters->addWidget(map_, 0, 3);
    filters->addWidget(label("&Region:", region_), 0, 4);
    filters->addWidget(region_, 0, 5);
    filters->addWidget(label("Most ser&vers:", cap_), 0, 6);
    filters->addWidget(cap_, 0, 7);
    auto* checks = new QHBoxLayout;
    for (QCheckBox* box : {notEmpty_, notFull_, noPassword_, dedicated_, secure_})
        checks->addWidget(box);
    checks->addStretch();
    // The check boxes fill row 1 across all eight grid columns; only the map field's column
    // stretches.
    filters->addLayout(checks, 1, 0, 1, 8);
    filters->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fetch_);
    buttons->addWidget(stop_);
    // The progress bar takes the spare width between Stop and Add.
    buttons->addWidget(progress_, 1);
    buttons->addWidget(add_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(buttons);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);

    connect(fetch_, &QPushButton::clicked, this, &InternetWindow::fetchRequested);
    connect(stop_, &QPushButton::clicked, this, &InternetWindow::stopRequested);
    connect(add_, &QPushButton::clicked, this, &InternetWindow::addRequested);
    // A double click and the Insert key add the server just as the Add button does.
    connect(list_, &ListView::rowDoubleClicked, this, &InternetWindow::addRequested);
    connect(list_, &ListView::rightClicked, this, &InternetWindow::listMenuRequested);
    connect(list_, &ListView::keyPressed, this, [this](int key) {
        if (key == Qt::Key_Insert)
            emit addRequested();
    });
    // Every edit stores the filters at once, so the settings always match the controls.
    connect(game_, &QComboBox::editTextChanged, this, &InternetWindow::storeFilters);
    connect(map_, &QLineEdit::textChanged, this, &InternetWindow::storeFilters);
    connect(region_, &QComboBox::currentIndexChanged, this, &InternetWindow::storeFilters);
    connect(cap_, &QSpinBox::valueChanged, this, &InternetWindow::storeFilters);
    for (QCheckBox* box : {notEmpty_, notFull_, noPassword_, dedicated_, secure_})
        connect(box, &QCheckBox::toggled, this, &InternetWindow::storeFilters);

    // A stored size of zero stands for the start size; resizeEvent stores zero whenever the window
    // is at that size.
    const bool sized = settings.internetWidth > 0 && settings.internetHeight > 0;
    resize(sized ? settings.internetWidth : START_WIDTH,
           sized ? settings.internetHeight : START_HEIGHT);
}

MasterFilter InternetWindow::filter() const {
    MasterFilter filter;
    // Both the folder and the map are trimmed here, so " cstrike " is sent as "cstrike" while the
    // settings keep the text as typed.
    filter.gameDir = toBytes(game_->currentText().trimmed());
    filter.map = toBytes(map_->text().trimmed());
    filter.notEmpty = notEmpty_->isChecked();
    filter.notFull = notFull_->isChecked();
    filter.noPassword = noPassword_->isChecked();
    filter.dedicated = dedicated_->isChecked();
    filter.secure = secure_->isChecked();
    return filter;
}

MasterRegion InternetWindow::region() const {
    // The region comes from the current item's data, not from its position in the list.
    return masterRegionOf(region_->currentData().toInt());
}

std::size_t InternetWindow::cap() const {
    return std::size_t(cap_->value());
}

// Each filter is kept as typed; the options file leaves out the ones at their default.
void InternetWindow::storeFilters() {
    settings_.internetGame = toBytes(game_->currentText());
    settings_.internetMap = toBytes(map_->text());
    settings_.internetRegion = int(region());
    settings_.internetNotEmpty = notEmpty_->isChecked() ? 1 : 0;
    settings_.internetNotFull = notFull_->isChecked() ? 1 : 0;
    settings_.internetNoPassword = noPassword_->isChecked() ? 1 : 0;
    settings_.internetDedicated = dedicated_->isChecked() ? 1 : 0;
    settings_.internetSecure = secure_->isChecked() ? 1 : 0;
    settings_.internetCap = cap_->value();
}

void InternetWindow::showProgress(const SearchProgress& progress, const QString& status) {
    status_->setText(status);
    // Fetch and Stop are enabled the opposite way, so only one of them can be clicked at a time.
    fetch_->setEnabled(!progress.fetching);
    stop_->setEnabled(progress.fetching);
    // Done are the servers that answered or stayed silent; while the fetch runs the
    // total is not known, and the bar only moves.
    const int done = progress.answered + progress.silent;
    // A bar whose value changes paints itself, and the window with it, before it
    // returns; the window is painted with the rest of its changes instead.
    progress_->setUpdatesEnabled(false);
    // A range of 0 to 0 turns the bar into a busy indicator, used only until the first addresses
    // arrive.
    if (progress.fetching && progress.received == 0) {
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, std::max(1, progress.received));
        // For example, 200 received, 50 answered and 30 silent shows 80 of 200, and min keeps the
        // bar from running past the end. A fetch that ended with nothing received shows a full bar
        // of 1 of 1.
        progress_->setValue(progress.received == 0 ? (progress.ended ? 1 : 0)
                                                   : std::min(done, progress.received));
    }
    progress_->setUpdatesEnabled(true);
}

void InternetWindow::keyPressEvent(QKeyEvent* event) {
    // Enter starts a fetch unless a child control took the key first; Escape closes the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit fetchRequested();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InternetWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At exactly the start size, zeros are stored, which the constructor reads as no saved size.
    const bool startSize = width() == START_WIDTH && height() == START_HEIGHT;
    settings_.internetWidth = startSize ? 0 : width();
    settings_.internetHeight = startSize ? 0 : height();
}

} // namespace orvane
