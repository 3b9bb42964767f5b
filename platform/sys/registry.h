#pragma once
// The installation registry. A key below HKEY_LOCAL_MACHINE\Software\<organisation>\<app>
// is the file <organisation>/<app>.conf in the first folder of $XDG_CONFIG_DIRS (/etc/xdg
// when unset), where Qt keeps system-scope settings. Its values are the lines
// "<name>=<value>" before any section or in [General], the name matched without regard to
// case as the registry matches it: the value is every byte after the "=" up to the line end
// (LF, or CR LF), as written: no quotes, escapes or separators, no trimming. Read only:
// nothing is ever written or created. The file is read at every opening.

#include <QByteArray>
#include <QString>

enum class HKEY { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };
constexpr quint32 KEY_READ = 0x20019;

class TRegistry {
public:
    explicit TRegistry(quint32 access = KEY_READ);

    HKEY RootKey = HKEY::HKEY_CURRENT_USER;

    // False when the key does not exist or cannot be read; canCreate is not supported.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    // The value's bytes up to its first NUL; empty when the value is missing or holds no
    // data. A value in Qt's typed form "@Variant(...)" is a value of another type: it raises
    // ERegistryException "Invalid data type for '<name>'".
    QByteArray ReadString(const QString& name) const;

private:
    QByteArray contents_; // empty while no key is open
};
