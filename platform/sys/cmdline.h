#pragma once
// Command-line values as the program reads them: numbered from 1 after the program's own
// name. The shell has already split and unquoted them; empty values are dropped, so no value
// is empty and later ones move up. A value beyond the end reads as empty.

#include <QString>
#include <QStringList>
#include <optional>

QStringList CommandLineValues();
// Keeps the arguments as the program received them, before Qt takes out the options it
// knows (a password could be "-reverse").
void KeepProgramArguments(int argc, char** argv);
// Tests stand in their own values for the program's arguments; nullopt goes back to Qt's.
void OverrideCommandLineValues(std::optional<QStringList> values);
int ParamCount();
QString ParamStr(int index);
