#pragma once

#include "telephony/TelephonyService.h"

#include <QDate>
#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class LineManager;

// "Velmora 设置语音Modem": lists the telephone devices with their voice support, gives each
// line slot its media mode, and stores the line chosen for caller ID and dialling.
class FrmModem : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString text;
        std::optional<quint32> mediaMode; // the slot's new media mode; nullopt leaves it
    };
    // The list entry of a device from its line name and media modes.
    static Entry scanEntry(const QString& name, quint32 mediaModes);

    explicit FrmModem(LineManager& lines, QWidget* parent = nullptr);

    // The chosen line: the list's selected position, or nullopt when none is selected.
    std::optional<int> ChosenLine() const;

    QComboBox* lineBox() const { return lineBox_; }
    QComboBox* comCountry() const { return comCountry_; }
    QLineEdit* txtAreaCode() const { return txtAreaCode_; }
    QPushButton* cmdProbe() const { return cmdProbe_; }
    // Entry of a device that has not been asked yet what it is.
    static QString notProbedEntry(const QString& name);

    void cmdSave_Click();

    // A modem problem said in the window (empty: none).
    void showProblem(const QString& text);
    QLabel* lblProblem() const { return lblProblem_; }

    // "线路1 Velmora 网络来电显示：正常，自 09:15:02 起" (the day too when it is not today).
    static QString lineStateText(int device, const QString& lineName, const TelephonyService::LineState& state,
                                 const QDate& today);
    QLabel* lblLineState() const { return lblLineState_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    // Rebuilds the entries after a modem has told what it is, keeping the selection.
    void rescan();
    void scan();
    void showLineStates();

    LineManager& lines_;
    QComboBox* lineBox_;
    QPushButton* cmdSave_;
    QPushButton* cmdProbe_;
    QComboBox* comCountry_;
    QLineEdit* txtAreaCode_;
    QLabel* lblHomePage_;
    QLabel* lblProblem_;
    QLabel* lblLineState_;
};
