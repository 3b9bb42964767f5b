#pragma once
// A throw-away ERP installation for tests: an installation folder and the registry
// stand-in that names it. Construct it before anything reads settings: the system settings
// path is fixed at the first read in a process.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestInstallation {
public:
    TestInstallation();

    QString folder() const { return install_.path(); }
    QString keyFile() const;

    // Writes the [General] section of the registry stand-in.
    void setRegistry(const QByteArray& generalSection);
    void pointRegistryAt(const QString& folder);
    void removeKey();

    // Writes a file below the installation folder, creating folders on the way.
    void writeFile(const QString& relativePath, const QByteArray& bytes);
    void removeFile(const QString& relativePath);
    // SERVIDORES.cfg with one CR LF line per entry.
    void setServers(const QStringList& entries);

private:
    QTemporaryDir xdg_;
    QTemporaryDir install_;
};
