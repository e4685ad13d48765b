#pragma once

#include <QObject>

class ContactCommands;
class QAction;
class QWidget;

// The import and export commands of the customer management menu.
class ExchangeCommands : public QObject {
    Q_OBJECT
public:
    // startFolder: where the file dialogs open (the folder that holds the data folder).
    ExchangeCommands(ContactCommands* contacts, QAction* mnuImport, QAction* mnuOutport, QString startFolder);

    void mnuImport_Click();
    void mnuOutport_Click();

private:
    void focusNameBox();

    ContactCommands* contacts_;
    QString startFolder_;
};
