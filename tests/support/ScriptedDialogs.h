#pragma once

#include "gui/Dialogs.h"

#include <QList>
#include <QQueue>

// Answers every dialog from queues and records what was asked, so tests run without a screen.
// Unanswered input boxes and file dialogs count as cancelled.
class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        Icon icon;
        QString title; // the title shown (the application's title when none was given)
    };
    struct Input {
        QString prompt;
        QString title;
        QString defaultText;
    };
    struct FileRequest {
        QString title;
        QList<FileFilter> filters;
        QString folder;
    };

    ScriptedDialogs() { Dialogs::setInstance(this); }
    ~ScriptedDialogs() override { Dialogs::setInstance(nullptr); }

    void message(QWidget* parent, const QString& text, Icon icon, const QString& title) override;
    int choose(QWidget* parent, const QString& text, Icon icon, const QStringList& buttons,
               const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override;
    QString openFile(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                     const QString& folder) override;
    bool openUrl(const QUrl& url) override;
    PrintQueue::Outcome printLines(QWidget* parent, const QString& jobName, const QStringList& lines) override;

    struct Choice {
        QString text;
        Icon icon;
        QStringList buttons;
    };

    QList<Message> messages;
    QList<Choice> choices;
    QList<Message> questions; // icon: None
    QList<Input> inputs;
    QList<FileRequest> fileRequests;
    QList<QUrl> openedUrls;
    QList<QStringList> printed;
    QStringList printedJobNames;

    // Unanswered questions are answered 否.
    QQueue<bool> questionAnswers;
    QQueue<std::optional<QString>> inputAnswers;
    QQueue<QString> fileAnswers;
    QQueue<int> choiceAnswers; // button indexes; an unanswered question is closed (-1)
    std::optional<QString> printError;
    // What openUrl answers: false stands for a desktop with no program for the file or address.
    bool desktopOpens = true;
    // Called while a message box would be open (for example to check what is on screen).
    std::function<void(const Message&)> onMessage;
    // Called while a choice would be open, before it is answered.
    std::function<void(const Choice&)> onChoice;

    QStringList messageTexts() const;
};
