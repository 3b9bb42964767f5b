#include "cmdline.h"

#include <QCoreApplication>

namespace {
std::optional<QStringList>& overridden() {
    static std::optional<QStringList> values;
    return values;
}

std::optional<QStringList>& kept() {
    static std::optional<QStringList> values;
    return values;
}
} // namespace

void KeepProgramArguments(int argc, char** argv) {
    QStringList values;
    for (int i = 1; i < argc; ++i)
        values.append(QString::fromLocal8Bit(argv[i]));
    kept() = values;
}

void OverrideCommandLineValues(std::optional<QStringList> values) {
    overridden() = std::move(values);
}

QStringList CommandLineValues() {
    QStringList values;
    if (overridden()) {
        values = *overridden();
    } else if (kept()) {
        values = *kept();
    } else {
        values = QCoreApplication::arguments();
        if (!values.isEmpty())
            values.removeFirst();
    }
    values.removeAll(QString());
    return values;
}

int ParamCount() {
    return int(CommandLineValues().size());
}

QString ParamStr(int index) {
    const QStringList values = CommandLineValues();
    if (index < 1 || index > values.size())
        return QString();
    return values.at(index - 1);
}
