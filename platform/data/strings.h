#pragma once
// A list of texts whose entries of the form name=value can be read and written by name;
// names compare without regard to case.

#include <QString>
#include <QStringList>

class TStrings {
public:
    TStrings() = default;
    TStrings(std::initializer_list<QString> lines) : lines_(lines) {}

    int Count() const { return int(lines_.size()); }
    const QString& operator[](int i) const { return lines_[i]; }
    const QStringList& Lines() const { return lines_; }
    void Add(const QString& line) { lines_.append(line); }
    void Clear() { lines_.clear(); }

    // Index of the first entry whose name matches, or -1.
    int IndexOfName(const QString& name) const;
    QString Name(int index) const;
    QString Value(const QString& name) const;
    // Replaces the whole first matching entry by "name=value" at its place, or appends it;
    // an empty value removes the entry.
    void SetValue(const QString& name, const QString& value);

    bool operator==(const TStrings&) const = default;

private:
    QStringList lines_;
};
