#pragma once

#include <QWidget>

#include <initializer_list>

class QAction;
class QLineEdit;

namespace orvane {

// The bar above the main list that filters it: a field for the text looked for and a
// button for each "Hide ..." check item. Esc in the field clears it and closes the bar.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    // `hideItems` are the check items shown as buttons; the caller owns them.
    FilterBar(std::initializer_list<QAction*> hideItems, QWidget* parent = nullptr);

    QLineEdit& field() { return *field_; }
    // Shows the bar and puts the cursor in the field, its text selected.
    void open();
    // The text, shown without telling of a change.
    void setTextQuietly(const QString& text);

signals:
    // The text changed; line breaks and other control characters are left out.
    void textChanged(const QString& text);
    // Esc was pressed in the field: the text is cleared and the bar is hidden.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
};

} // namespace orvane
