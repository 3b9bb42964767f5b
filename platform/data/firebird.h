#pragma once
// A narrow RAII layer over Firebird's object-oriented client API: one attachment with an
// optional explicit transaction, cursors that fetch one row at a time, and statements run
// with parameters. Every failure leaves as EDatabaseError worded by dberror.h.

#include "dataset.h"
#include "dberror.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <firebird/Interface.h>
#include <memory>
#include <vector>

namespace fb {

Firebird::IMaster* master();

// The client library answers SIGINT and SIGTERM with a shutdown of its own, on a thread of its
// own: it closes every attachment and unloads the engine while the program's own ending
// detaches, which crashes the process or leaves it spinning with the engine's lock folder
// held. A program that ends on these signals by its own path refuses that shutdown once.
void refuseShutdownOnSignals();

// The entries of a status vector, each interpreted on its own.
QList<ServerStatusEntry> statusEntries(const Firebird::IStatus* status);

// A status object of the client library, disposed with its owner.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* w() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// Owns one interface; ending it properly (detach, rollback, close...) is the Closer's job,
// which on failure still releases it. Firebird 3 releases an interface whose close succeeds.
template <class T, void (*Closer)(T*)> class Handle {
public:
    Handle() = default;
    explicit Handle(T* p) : p_(p) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // The interface was ended by a successful call and is gone.
    void forget() { p_ = nullptr; }
    void reset(T* p = nullptr) {
        if (p_)
            Closer(p_);
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

void closeAttachment(Firebird::IAttachment* p);
void closeTransaction(Firebird::ITransaction* p);
void closeStatement(Firebird::IStatement* p);
void closeResultSet(Firebird::IResultSet* p);
void closeBlob(Firebird::IBlob* p);
template <class T> void releaseRef(T* p) {
    p->release();
}
template <class T> void disposeObject(T* p) {
    p->dispose();
}

using Attachment = Handle<Firebird::IAttachment, closeAttachment>;
using Transaction = Handle<Firebird::ITransaction, closeTransaction>;
using Statement = Handle<Firebird::IStatement, closeStatement>;
using ResultSet = Handle<Firebird::IResultSet, closeResultSet>;
using Blob = Handle<Firebird::IBlob, closeBlob>;
using Metadata = Handle<Firebird::IMessageMetadata, releaseRef<Firebird::IMessageMetadata>>;
using MetadataBuilder = Handle<Firebird::IMetadataBuilder, releaseRef<Firebird::IMetadataBuilder>>;
using XpbBuilder = Handle<Firebird::IXpbBuilder, disposeObject<Firebird::IXpbBuilder>>;

struct Login {
    QString Database; // "path" embedded, "host[/port]:path" through a server
    QString User;
    QString Password;
    QString Role;
    unsigned Dialect = 3;
    int ConnectTimeout = 30; // seconds
};

// One attachment; detaches when destroyed, rolling back an explicit transaction left open.
class Session {
public:
    explicit Session(const Login& login); // raises the connection-failed wording
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool inTransaction() const { return bool(transaction_); }
    void startTransaction();
    // Ends the transaction; one whose commit fails is rolled back, so none is left open.
    void commit();
    void rollback();

    // Runs a statement that returns no rows; the number of rows it affected.
    int execute(const QString& sql, const QList<QVariant>& params);

    Firebird::IAttachment* attachment() const { return attachment_.get(); }
    Firebird::ITransaction* transaction() const { return transaction_.get(); }
    unsigned dialect() const { return dialect_; }
    // A transaction for one statement outside an explicit transaction.
    Transaction startImplicit();

private:
    Attachment attachment_;
    Transaction transaction_;
    unsigned dialect_;
};

// A column of a result as the server describes it.
struct Column {
    TFieldDef Def;
    unsigned Type = 0; // SQL_* without the null bit
    int SubType = 0;
    unsigned Length = 0;
    int Scale = 0;
    unsigned CharSet = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
};

// An open result, read forward one row at a time; blobs of a row are read whole when the
// row is fetched. An implicit transaction is committed once the last row was read.
class Cursor {
public:
    Cursor(Session& session, const QString& sql, const QList<QVariant>& params);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const QList<TFieldDef>& fieldDefs() const { return defs_; }
    // Fetches the next row; false, with the cursor finished, when none is left.
    bool next();
    const QList<QVariant>& row() const { return row_; }

private:
    void finish();
    QVariant decode(const Column& column, const unsigned char* buffer);

    Session& session_;
    Transaction implicit_;
    Statement statement_;
    Metadata output_;
    ResultSet resultSet_;
    QList<Column> columns_;
    QList<TFieldDef> defs_;
    std::vector<unsigned char> buffer_;
    std::vector<char> blobBuffer_;
    QList<QVariant> row_;
};

} // namespace fb
