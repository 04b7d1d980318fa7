/*
 * Builds the masked password dialog and runs it modally. askForPassword reads the password out on
 * OK and clears the field whatever the answer.
 */
#include "passworddialog.h"

#include "listview/displaytext.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace orvane {

namespace {

// The password is kept in 128 bytes.
constexpr std::size_t PASSWORD_MAX = 127;

} // namespace

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent), field_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Password needed"));
    field_->setEchoMode(QLineEdit::Password);
    auto* icon = new QLabel(this);
    // The question icon sits at 32 by 32 pixels in the left column, spanning the prompt and field
    // rows.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Enter the password:"), this), 0, 1);
    layout->addWidget(field_, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    field_->setFocus();
}

std::string PasswordDialog::takePassword() {
    // typedText is given the 127-byte limit of the kept password.
    std::string password = typedText(field_->text(), PASSWORD_MAX);
    field_->clear();
    return password;
}

bool askForPassword(std::string& password, QWidget* owner) {
    PasswordDialog dialog(owner);
    const bool given = dialog.exec() == QDialog::Accepted;
    // Cancel leaves the caller an empty password, never a previous value.
    password = given ? dialog.takePassword() : std::string();
    // The field is emptied on Cancel too, since takePassword ran only for OK.
    dialog.field().clear();
    return given;
}

} // namespace orvane
