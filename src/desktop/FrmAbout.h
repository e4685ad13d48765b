/*
 * Declares the About dialog, whose constructor builds the widgets and whose click handlers react
 * to them.
 */
#pragma once

#include <QDialog>

class LinkLabel;
class QFrame;
class QLabel;
class QPushButton;

// The About window: product name, version, author, home page and support links, legal notes.
class FrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit FrmAbout(QWidget* parent = nullptr);

    // The constructor sets these pointers, and Qt's parent ownership deletes the widgets with the
    // dialog. The two link labels are children of fraLinks, not of the dialog itself.
    QLabel* lblTitle = nullptr;
    QLabel* picIcon = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblAuthor = nullptr;
    QWidget* fraLinks = nullptr;
    LinkLabel* lblHomePage = nullptr;
    LinkLabel* lblEmail = nullptr;
    QFrame* linEtched = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblCopyright = nullptr;
    QPushButton* cmdOK = nullptr;

    void Form_Load();
    void lblHomePage_Click();
    void lblEmail_Click();
    void cmdOK_Click();

protected:
    void showEvent(QShowEvent* event) override;
};
