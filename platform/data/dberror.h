#pragma once
// Wording of database failures as the program's error report recognises them. The server's
// status is read entry by entry, so each entry can be kept or reworded on its own.

#include <QList>
#include <QString>

struct ServerStatusEntry {
    long long Code = 0; // gds code of the entry, 0 for an operating-system text
    QString Text;
};

// The server's entries joined by CR LF, with Firebird 3's I/O error reworded to the shorter
// form older servers used.
QString ServerStatusText(const QList<ServerStatusEntry>& entries);
// "SQL Server Error: <entries>".
QString ServerErrorMessage(const QList<ServerStatusEntry>& entries);
// "dbExpress Error: [0x0015]: Connection failed" CR LF "SQL Server Error: <entries>".
QString ConnectionFailedMessage(const QList<ServerStatusEntry>& entries);
