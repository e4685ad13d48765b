#pragma once

#include <QString>
#include <QTextStream>

// A command of the command-line library run in the test's process, with what it wrote.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// command(out, err) returns the exit status.
template <typename Command> CliRun runCli(Command command) {
    CliRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = command(out, err);
    out.flush();
    err.flush();
    return run;
}
