#pragma once
// Firebird databases for tests, made from the fixture scripts: embedded ones in a temporary
// folder, and ones on the loopback test server that scripts/test starts.

#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/provider.h"
#include "platform/data/sqldataset.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace testdb {

// Where the loopback test server listens, from FB_TEST_HOST, FB_TEST_USER,
// FB_TEST_PASSWORD (and FB_TEST_DBDIR for its files).
struct ServerCoordinates {
    QString Host; // "127.0.0.1/3051"
    QString User;
    QString Password;
    QString DatabaseDir; // empty: a temporary folder
};
// Empty when a variable is missing; `missing` then names it.
std::optional<ServerCoordinates> serverFromEnvironment(QString* missing = nullptr);

// The fixture scripts every test database starts from.
QStringList defaultScripts();

// A database made from SQL scripts; dropped or deleted with the object. Check ok() and show
// errorText() (isql's own output) when it is false.
class TestDatabase {
public:
    // Embedded, in a new temporary folder.
    explicit TestDatabase(const QStringList& scripts = defaultScripts());
    // On the test server.
    TestDatabase(const ServerCoordinates& server, const QStringList& scripts = defaultScripts());
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok() const { return ok_; }
    QString errorText() const { return error_; }
    QString filePath() const { return path_; }
    // What the connection's Database parameter takes: the path, or host/port:path.
    QString connectionString() const;
    QString user() const { return user_; }
    QString password() const { return password_; }
    // Database, User_Name and Password for this database.
    void configure(TSQLConnection& connection) const;
    // Runs SQL through isql (each statement ending in ';'), with isql's own `options` before
    // the script; false with errorText() set.
    bool runIsql(const QString& sql, const QStringList& options = {});

private:
    void create(const QStringList& scripts);

    QTemporaryDir dir_;
    std::optional<ServerCoordinates> server_;
    QString path_;
    QString user_ = QStringLiteral("SYSDBA");
    QString password_ = QStringLiteral("masterkey");
    bool ok_ = false;
    QString error_;
};

// Adds a FOTOS_ARTICULO row through the data-access layer (image null when `image` is null).
void insertPhoto(TSQLConnection& connection, const QString& articleCode, int item,
                 const QByteArray& image, const QString& name = {});

// Runs one statement through the data-access layer; the rows it affected.
int execute(TSQLConnection& connection, const QString& sql, const QList<QVariant>& params = {});

// What a form holds: a connection, a query over it, a provider of the query and a client
// dataset that names the provider, all owned by "Tfprueba", named Q<name>, P<name>, C<name>.
struct ProviderPair {
    QObject owner;
    TSQLConnection* connection = new TSQLConnection(&owner);
    TSQLQuery* query = new TSQLQuery(&owner);
    TDataSetProvider* provider = new TDataSetProvider(&owner);
    TClientDataSet* cds = new TClientDataSet(&owner);

    ProviderPair(const TestDatabase& db, const QString& sql, const QString& name);
};

// A provider "P" of `owner` over a query on `connection` that runs its client datasets' own
// SQL, and client datasets of `owner` that send theirs through it.
TDataSetProvider* addCommandTextProvider(QObject* owner, TSQLConnection* connection);
TClientDataSet* addCommandTextClient(QObject* owner, const QString& sql);

} // namespace testdb
