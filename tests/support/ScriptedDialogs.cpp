/*
 * Stands in for the program's dialogs, browser and printer while tests run. Boxes that ask
 * something record the request first, then take the next answer from the front of their own queue,
 * so answers are used up in the order the test queued them.
 */
#include "support/ScriptedDialogs.h"

void ScriptedDialogs::message(QWidget*, const QString& text, Icon icon, const QString& title) {
    Message m{text, icon, title.isEmpty() ? applicationTitle() : title};
    messages.append(m);
    if (onMessage)
        onMessage(m);
}

int ScriptedDialogs::choose(QWidget*, const QString& text, Icon icon, const QStringList& buttons,
                            const QString&) {
    choices.append({text, icon, buttons});
    // The callback runs after the choice is recorded and before the queue is read, so it can still
    // queue the answer to this very choice.
    if (onChoice)
        onChoice(choices.last());
    return choiceAnswers.isEmpty() ? -1 : choiceAnswers.dequeue();
}

bool ScriptedDialogs::question(QWidget*, const QString& text, const QString& title) {
    questions.append({text, Icon::None, title.isEmpty() ? applicationTitle() : title});
    // With true and false queued, three questions get true, false and false.
    return !questionAnswers.isEmpty() && questionAnswers.dequeue();
}

std::optional<QString> ScriptedDialogs::input(QWidget*, const QString& prompt, const QString& title,
                                              const QString& defaultText) {
    inputs.append({prompt, title, defaultText});
    if (inputAnswers.isEmpty())
        return std::nullopt;
    return inputAnswers.dequeue();
}

QString ScriptedDialogs::openFile(QWidget*, const QString& title, const QList<FileFilter>& filters,
                                  const QString& folder) {
    fileRequests.append({title, filters, folder});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

bool ScriptedDialogs::openUrl(const QUrl& url) {
    openedUrls.append(url);
    return desktopOpens;
}

PrintQueue::Outcome ScriptedDialogs::printLines(QWidget*, const QString& jobName, const QStringList& lines) {
    // The error stays in force for later calls until the test clears it, and a refused job is not
    // recorded as printed.
    if (printError)
        return {false, *printError};
    printed.append(lines);
    printedJobNames.append(jobName);
    return {true, QString()};
}

QStringList ScriptedDialogs::messageTexts() const {
    QStringList texts;
    for (const Message& m : messages)
        texts << m.text;
    return texts;
}
