#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;

namespace orvane {

// "Auto Connect: default number of players": a slider of players (0 to 32) or per cent
// (0 to 100 in steps of 5), the "#" and "%" buttons that switch between them, and "Set",
// the only way out. DEFAULT follows each finished move of the slider; while the thumb is
// dragged only the value shown follows it.
class PlayersDialog : public QDialog {
    Q_OBJECT
public:
    // `defaultPlayers` is DEFAULT: players above 0, per cent below; it must outlive the
    // dialog.
    explicit PlayersDialog(int& defaultPlayers, QWidget* parent = nullptr);

    QSlider& slider() { return *slider_; }
    QPushButton& playersButton() { return *players_; }
    QPushButton& percentButton() { return *percent_; }
    QPushButton& setButton() { return *set_; }
    QString valueText() const;

    // Esc and the window's close do nothing: "Set" closes it.
    void reject() override {}

private:
    void setupSlider();
    void showValue(int position);
    void takePosition(int position);

    int& defaultPlayers_;
    QSlider* slider_;
    QPushButton* players_;
    QPushButton* percent_;
    QPushButton* set_;
    QLabel* value_;
};

} // namespace orvane
