#include "optionpanel.h"

#include "panelcontrols.h"

#include "listview/listview.h"
#include "mainlayout.h"
#include "store/columns.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>

#include <limits>

namespace orvane {

namespace {

const QString MANUAL_REFRESH_TEXT = QStringLiteral("manual (F5)");

// A field that takes typed digits only. The program itself may show other text in it
// ("manual (F5)"), which the user can still delete: only typed characters are filtered,
// and the validator turns down pasted non-digits once the text is a number.
class DigitField : public QLineEdit {
public:
    explicit DigitField(QWidget* parent) : QLineEdit(parent) {
        setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool typed =
            !text.isEmpty() && text.at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed && !isReadOnly()) {
            for (QChar c : text) {
                if (c < u'0' || c > u'9') {
                    event->accept();
                    return;
                }
            }
        }
        QLineEdit::keyPressEvent(event);
    }
};

// A column switch: a flat button that stays pressed while its column is shown. Styles
// draw a flat button that is not pressed as bare text, which reads as a label; a thin
// frame keeps it recognisable as a switch.
class ColumnSwitch : public QPushButton {
public:
    ColumnSwitch(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setCheckable(true);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (isChecked() || isDown())
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Whether the field takes typing shows in its background, as it does for read-only fields
// elsewhere on the desktop.
void setFieldEditable(QLineEdit* field, bool editable) {
    field->setReadOnly(!editable);
    QPalette palette = field->palette();
    const QPalette standard = QApplication::palette(field);
    palette.setBrush(QPalette::Base, editable ? standard.base() : standard.window());
    field->setPalette(palette);
}

} // namespace

unsigned typedRefreshTime(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    unsigned long long value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<unsigned>::max())
            return 0;
    }
    return static_cast<unsigned>(value);
}

OptionPanel::OptionPanel(QWidget* client, Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    columnsButton_ = new QPushButton(QStringLiteral("Columns:"), client);
    connect(columnsButton_, &QPushButton::clicked, this, &OptionPanel::toggleColumnsPanel);
    for (std::size_t i = 0; i < switches_.size(); ++i) {
        const int logical = int(i) + 1;
        const std::string_view text = COLUMN_INFO[std::size_t(logical)].switchText;
        auto* button =
            new ColumnSwitch(QString::fromLatin1(text.data(), qsizetype(text.size())), client);
        connect(button, &QPushButton::clicked, this,
                [this, logical] { columnSwitchClicked(logical); });
        switches_[i] = button;
    }
    refreshButton_ = new QPushButton(QStringLiteral("Refresh time:"), client);
    connect(refreshButton_, &QPushButton::clicked, this, &OptionPanel::applyTypedRefreshTime);

    slider_ = new QSlider(Qt::Horizontal, client);
    slider_->setRange(0, REFRESH_SLIDER_TYPED);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    // REFRESHTIME follows the slider while it is dragged; the release is handled too, so
    // that taking the thumb at position 8 and letting go opens the field for typing.
    connect(slider_, &QSlider::valueChanged, this, &OptionPanel::refreshSliderMoved);
    connect(slider_, &QSlider::sliderReleased, this,
            [this] { refreshSliderMoved(slider_->value()); });

    field_ = new DigitField(client);
    field_->setAlignment(Qt::AlignCenter);
    setFieldEditable(field_, false);

    for (int id = 0; id < PANEL_CONTROL_COUNT; ++id)
        control(id)->hide();
}

QWidget* OptionPanel::control(int id) const {
    switch (id) {
    case PANEL_COLUMNS_BUTTON:
        return columnsButton_;
    case PANEL_REFRESH_BUTTON:
        return refreshButton_;
    case PANEL_REFRESH_SLIDER:
        return slider_;
    case PANEL_REFRESH_FIELD:
        return field_;
    default:
        break;
    }
    if (id >= panelSwitchOf(1) && id < panelSwitchOf(COLUMN_COUNT))
        return switches_[std::size_t(id - panelSwitchOf(1))];
    return nullptr;
}

QPushButton* OptionPanel::columnSwitch(int logical) const {
    if (logical < 1 || logical > static_cast<int>(switches_.size()))
        return nullptr;
    return switches_[logical - 1];
}

void OptionPanel::toggleColumnsPanel() {
    columnsPanelShown_ = !columnsPanelShown_;
    if (relayout)
        relayout();
}

void OptionPanel::toggleRefreshPanel() {
    refreshPanelShown_ = !refreshPanelShown_;
    if (relayout)
        relayout();
}

void OptionPanel::applyTypedRefreshTime() {
    // A number past INT_MAX wraps to a negative time, which the rule below turns into 5.
    int seconds = static_cast<int>(typedRefreshTime(field_->text()));
    // Refreshing every 1 to 3 seconds would flood the servers.
    if (seconds < 4 && seconds != 0)
        seconds = 5;
    settings_.refreshSeconds = seconds;
    // The slider and the field keep what they show; the button is only visible while the
    // group is, so this hides the group.
    toggleRefreshPanel();
}

void OptionPanel::columnSwitchClicked(int logical) {
    const QPushButton* button = columnSwitch(logical);
    if (!button)
        return;
    const bool shown = button->isChecked();
    settings_.columnTable[logical].shown = shown ? 1 : 0;
    if (columnSwitched)
        columnSwitched(logical, shown);
}

void OptionPanel::refreshSliderMoved(int position) {
    if (position == REFRESH_SLIDER_TYPED) {
        // The typed time takes effect only when "Refresh time:" is pressed.
        setFieldEditable(field_, true);
        return;
    }
    if (position < 0 || position > REFRESH_SLIDER_TYPED)
        return;
    settings_.refreshSeconds = refreshSteps[position];
    showRefreshTime();
    setFieldEditable(field_, false);
}

void OptionPanel::showRefreshTime() {
    field_->setText(settings_.refreshSeconds == 0 ? MANUAL_REFRESH_TEXT
                                                  : QString::number(settings_.refreshSeconds));
}

void OptionPanel::setupRefreshSlider() {
    int position = REFRESH_SLIDER_TYPED;
    for (std::size_t i = 0; i < refreshSteps.size(); ++i) {
        if (refreshSteps[i] == settings_.refreshSeconds) {
            position = static_cast<int>(i);
            break;
        }
    }
    {
        // Placing the slider is not a choice of the user's: it must neither change
        // REFRESHTIME nor open the field.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(position);
    }
    showRefreshTime();
    setFieldEditable(field_, false);
}

void OptionPanel::setSwitchesFromSettings() {
    for (int logical = 1; logical <= static_cast<int>(switches_.size()); ++logical)
        columnSwitch(logical)->setChecked(settings_.columnTable[logical].shown != 0);
}

void OptionPanel::layout(QWidget* client, ListView* list) const {
    const MainLayout placed = computeMainLayout(client->width(), client->height(),
                                                columnsPanelShown_, refreshPanelShown_);
    list->setGeometry(placed.list);
    for (std::size_t i = 0; i < placed.controls.size(); ++i) {
        QWidget* widget = control(int(i));
        if (placed.controls[i]) {
            widget->setGeometry(*placed.controls[i]);
            widget->show();
        } else {
            widget->hide();
        }
    }
}

} // namespace orvane
