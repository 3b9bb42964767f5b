#pragma once
// The installation registry. A key below HKEY_LOCAL_MACHINE\Software\<organisation>\<app>
// is the system-scope settings file of that organisation and application
// (<first XDG config dir>/<organisation>/<app>.conf); its values are the file's [General]
// entries. Read only: nothing is ever written or created. Read afresh on every opening.

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

enum class HKEY { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };
constexpr quint32 KEY_READ = 0x20019;

class TRegistry {
public:
    explicit TRegistry(quint32 access = KEY_READ);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey = HKEY::HKEY_CURRENT_USER;

    // False when the key does not exist or cannot be read; canCreate is not supported.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    // Empty when the value is missing or holds no data; raises ERegistryException
    // "Invalid data type for '<name>'" for a value that is not text.
    QString ReadString(const QString& name);

    // Where a key's file lies; empty for keys this stand-in cannot hold.
    static QString KeyFile(HKEY root, const QString& key);

private:
    std::unique_ptr<QSettings> settings_;
};
