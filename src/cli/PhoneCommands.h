#pragma once

#include <QStringList>
#include <QTextStream>

// velmora-cli phone ...: drives the simulated line of the running program.
//   ring NUMBER [--rings N]   an incoming call showing NUMBER, ringing N times (default 1)
//   silent [--rings N]        an incoming call whose caller withholds the number
//   hangup                    the other party hangs up
//   dialled                   the numbers the program dialled on the line, one per line
// args are the words after "phone". Exit status: 0 done; 1 wrong arguments or the line refused
// (the reason goes to err); 3 no running program with the simulated line.
int runPhoneCommand(const QStringList& args, QTextStream& out, QTextStream& err);
