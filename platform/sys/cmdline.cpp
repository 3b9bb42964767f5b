#include "cmdline.h"

#include <QCoreApplication>

namespace {
std::optional<QStringList>& overridden() {
    static std::optional<QStringList> values;
    return values;
}
} // namespace

void OverrideCommandLineValues(std::optional<QStringList> values) {
    overridden() = std::move(values);
}

QStringList CommandLineValues() {
    QStringList values;
    if (overridden()) {
        values = *overridden();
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
