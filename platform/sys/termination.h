#pragma once
// SIGTERM, SIGINT and SIGHUP ask the program to end the way closing its main form does; a
// SIGHUP ignored at start (nohup) stays ignored. The handler only writes to a socket that the
// message loop watches; a second SIGTERM or SIGINT while that ending is held up (the GUI thread
// blocked in a connect) ends the process at once with the status 128 + the signal's number. A
// closed terminal hangs up more than once, so a later SIGHUP changes nothing.

// Installs the handlers, once per process. Call it first thing: a signal that comes before
// ends the process outright.
void InstallTerminationSignals();

// Readable once a signal asked for the end; -1 when the handlers could not be installed.
int TerminationRequests();

// Takes the pending requests off the socket.
void DrainTerminationRequests();

// A write past the file-size limit (ulimit -f) then fails with EFBIG, reported like a full
// disk, instead of ending the process unreported.
void IgnoreFileSizeSignal();
