#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

namespace orvane {

// "Password needed": a masked field under "Enter the password:", OK and Cancel.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    QLineEdit& field() { return *field_; }
    // The typed password as bytes, at most 127 of them; the field is emptied.
    std::string takePassword();

private:
    QLineEdit* field_;
};

// Runs the dialog over `owner`: true and the password when OK was pressed.
bool askForPassword(std::string& password, QWidget* owner = nullptr);

} // namespace orvane
