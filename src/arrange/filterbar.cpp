/*
 * Builds the filter bar: a line edit with a clear button, then one auto-raised text button per
 * given action. It watches the edit's keys so Esc closes the bar. Text typed or pasted is stripped
 * of control characters before it is passed on as textChanged.
 */
#include "filterbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace orvane {

namespace {

// A filter is one line of plain text.
QString withoutControls(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    // Drops null characters and every character of the Other_Control category, such as line breaks
    // and tabs.
    for (QChar c : text)
        if (!c.isNull() && c.category() != QChar::Other_Control)
            kept.append(c);
    return kept;
}

} // namespace

FilterBar::FilterBar(std::initializer_list<QAction*> hideItems, QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("filterBar"));
    field_->setObjectName(QStringLiteral("filterField"));
    field_->setPlaceholderText(QStringLiteral("Filter: label, server name, map or mod"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    row->addWidget(field_, 1);
    for (QAction* item : hideItems) {
        auto* button = new QToolButton(this);
        button->setDefaultAction(item);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        row->addWidget(button);
    }
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = withoutControls(text);
        // Setting the stripped text fires textChanged again with that text, and that second call
        // emits. So each edit emits once, with the stripped text.
        if (kept != text) {
            field_->setText(kept);
            return;
        }
        emit textChanged(kept);
    });
}

void FilterBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FilterBar::setTextQuietly(const QString& text) {
    // Blocking the field's signals keeps its textChanged, and so this bar's, from firing.
    const QSignalBlocker blocker(field_);
    field_->setText(withoutControls(text));
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Clearing a field that had text emits textChanged with an empty text before closed.
        // Returning true keeps Esc from reaching the field.
        field_->clear();
        hide();
        emit closed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane
