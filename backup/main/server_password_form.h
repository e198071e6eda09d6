#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the password of the practice's role on the database server, when the user's own
// password file has none for it.
class TformServerPassword : public QDialog {
    Q_OBJECT

public:
    TformServerPassword(const QString& role, const QString& server, QWidget* parent = nullptr);

    QString Password() const;

    QLineEdit* edServerPassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
