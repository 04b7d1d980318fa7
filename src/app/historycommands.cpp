// The history's side of the program: each cycle's records handed to the history, Keep
// History and Clear History, the first fault told, and the info window's history pane.
#include "actions.h"
#include "mainwindow.h"
#include "program.h"

#include "core/programinfo.h"
#include "history/historypane.h"
#include "history/historyrecorder.h"
#include "info/infowindow.h"
#include "listview/listview.h"
#include "refresh/refreshcontroller.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace orvane {

namespace {

constexpr const char* HISTORY_FILE = "history.sqlite";

bool askWithQuestion() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Clear History"),
                    QStringLiteral("Delete the history of every server? This cannot be undone."),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void Program::connectHistory() {
    history_ = new HistoryRecorder(folder_ / HISTORY_FILE, this);
    askToClearHistory = askWithQuestion;
    ProgramActions& a = *actions_;
    // Records only: the writer's thread does the rest, and a pane that is open reads
    // after the cycle is written.
    connect(refreshController_, &RefreshController::cycleEnded, this,
            [this](const std::vector<std::shared_ptr<ServerEntry>>& asked) {
                history_->recordCycle(asked);
                showInfoHistory();
            });
    connect(history_, &HistoryRecorder::faultReported, this, &Program::reportHistoryFault);
    // Turning it off keeps the file.
    bindOption(a.keepHistory, settings.keepHistory, [this] {
        applyHistorySetting();
        showInfoHistory();
    });
    connect(a.clearHistory, &QAction::triggered, this, &Program::clearHistory);
    connect(history_, &HistoryRecorder::cleared, this, &Program::showInfoHistory);

    InfoWindow& window = *infoWindow_;
    connect(&window, &InfoWindow::historyPaneToggled, this, &Program::showInfoHistory);
    connect(&window.historyPane(), &HistoryPane::rangeChanged, this, &Program::showInfoHistory);
    // After the click's own handler has taken the row as the one shown.
    connect(infoServerList().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { QTimer::singleShot(0, this, &Program::showInfoHistory); });
    connect(history_, &HistoryRecorder::seriesReady, this,
            [this](const std::string& address, HistoryRange range, const HistorySeries& series) {
                const int row = state.infoServerIndex;
                HistoryPane& pane = infoWindow_->historyPane();
                // Only the latest question's answer is drawn.
                if (!servers_->contains(row) || servers_->entry(row).address != address ||
                    pane.range() != range)
                    return;
                pane.setNote(series.points.empty() && !history_->enabled()
                                 ? QStringLiteral("History is off: Options > Keep History.")
                                 : QString());
                pane.showSeries(series);
            });
}

void Program::applyHistorySetting() {
    history_->setEnabled(settings.keepHistory != 0);
}

void Program::showInfoHistory() {
    HistoryPane& pane = infoWindow_->historyPane();
    if (!state.infoWindowOpen || !infoWindow_->historyShown())
        return;
    const int row = state.infoServerIndex;
    if (!servers_->contains(row) || servers_->entry(row).address.empty()) {
        pane.setNote(servers_->contains(row) ? QStringLiteral("This server has no address yet.")
                                             : QStringLiteral("No server is selected."));
        pane.showSeries({});
        return;
    }
    history_->requestSeries(servers_->entry(row).address, pane.range());
}

void Program::clearHistory() {
    if (askToClearHistory && askToClearHistory())
        history_->clear();
}

// Told once a run, in a box that waits for nobody.
void Program::reportHistoryFault(const QString& text) {
    if (state.historyFaultShown)
        return;
    state.historyFaultShown = true;
    std::fprintf(stderr, "orvane: %s\n", text.toLocal8Bit().constData());
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(PROGRAM_SHORT_NAME), text,
                                QMessageBox::Ok, mainWindow_.get());
    box->setObjectName(QStringLiteral("historyFault"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace orvane
