#include "playersdialog.h"
#include "autoconnect.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace orvane {

namespace {

constexpr int PLAYERS_MAX = 32;
constexpr int PERCENT_POSITIONS = 20; // steps of 5 per cent
constexpr int PERCENT_STEP = 5;

// A push-like radio button. Not flat: styles draw a flat button that is not pressed as
// bare text, which would read as a label beside the value.
QPushButton* modeButton(const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    return button;
}

} // namespace

PlayersDialog::PlayersDialog(int& defaultPlayers, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      defaultPlayers_(defaultPlayers), slider_(new QSlider(Qt::Horizontal, this)),
      players_(modeButton("#", this)), percent_(modeButton("%", this)),
      set_(new QPushButton(QStringLiteral("Set"), this)), value_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Auto Connect: default number of players"));
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setPageStep(1);
    // valueChanged comes at the end of a move (a drag's release, a click, a key);
    // sliderMoved while the thumb is dragged.
    slider_->setTracking(false);
    value_->setAlignment(Qt::AlignCenter);
    set_->setDefault(true);
    connect(slider_, &QSlider::sliderMoved, this, &PlayersDialog::showValue);
    connect(slider_, &QSlider::valueChanged, this, &PlayersDialog::takePosition);
    connect(players_, &QPushButton::clicked, this, [this] {
        if (defaultPlayers_ < 0) {
            defaultPlayers_ = percentToPlayers(defaultPlayers_);
            setupSlider();
        }
    });
    connect(percent_, &QPushButton::clicked, this, [this] {
        if (defaultPlayers_ >= 0) {
            defaultPlayers_ = playersToPercent(defaultPlayers_);
            setupSlider();
        }
    });
    connect(set_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(slider_, 0, 0, 1, 3);
    layout->addWidget(players_, 1, 0);
    layout->addWidget(value_, 1, 1);
    layout->addWidget(percent_, 1, 2);
    layout->addWidget(set_, 2, 1);
    (defaultPlayers_ >= 0 ? players_ : percent_)->setChecked(true);
    setupSlider();
}

QString PlayersDialog::valueText() const {
    return value_->text();
}

// The slider's range and place from DEFAULT, which is not changed by it.
void PlayersDialog::setupSlider() {
    const QSignalBlocker blocker(slider_);
    if (defaultPlayers_ >= 0) {
        slider_->setRange(0, PLAYERS_MAX);
        slider_->setTickInterval(4);
        slider_->setValue(defaultPlayers_);
        value_->setText(QString::number(defaultPlayers_));
    } else {
        slider_->setRange(0, PERCENT_POSITIONS);
        slider_->setTickInterval(2);
        slider_->setValue(defaultPlayers_ / -PERCENT_STEP);
        value_->setText(QStringLiteral("%1%").arg(-static_cast<long long>(defaultPlayers_)));
    }
}

void PlayersDialog::showValue(int position) {
    value_->setText(players_->isChecked() ? QString::number(position)
                                          : QStringLiteral("%1%").arg(position * PERCENT_STEP));
}

void PlayersDialog::takePosition(int position) {
    defaultPlayers_ = players_->isChecked() ? position : -(position * PERCENT_STEP);
    showValue(position);
}

} // namespace orvane
