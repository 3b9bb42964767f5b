#pragma once
// Unidirectional datasets over a TSQLConnection: a query with a statement of its own, or a
// table read whole. Opened while the connection is closed, they open it with the parameters
// it holds then. Rows are fetched one at a time; blobs arrive whole.

#include "dataset.h"

#include <QPointer>
#include <memory>

class TSQLConnection;

namespace fb {
class Cursor;
}

class TCustomSQLDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TCustomSQLDataSet(QObject* owner);
    ~TCustomSQLDataSet() override;

    TSQLConnection* SQLConnection() const { return connection_; }
    void SetSQLConnection(TSQLConnection* connection);
    int MaxBlobSize = -1; // -1: no limit
    TParams Params;

    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecordCount() const override;
    QVariant FieldValue(int fieldNo) const override;

    void PSSetParams(const TParams& params) override;
    QList<TFieldDef> PSFieldDefs() const override;
    bool PSInTransaction() const override;
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    int PSExecuteStatement(const QString& sql, const TParams& params) override;

protected:
    // The statement this dataset runs when opened.
    virtual QString StatementText() const = 0;
    void InternalOpen() override;
    void InternalClose() override;

private:
    QPointer<TSQLConnection> connection_;
    std::unique_ptr<fb::Cursor> cursor_;
    bool rowFetched_ = false;
    int rowNo_ = 0;
};

class TSQLQuery : public TCustomSQLDataSet {
    Q_OBJECT
public:
    explicit TSQLQuery(QObject* owner) : TCustomSQLDataSet(owner) {}
    QString SQL;
    void PSSetCommandText(const QString& commandText) override { SQL = commandText; }
    QString PSGetTableName() const override;

protected:
    QString StatementText() const override { return SQL; }
};

class TSQLTable : public TCustomSQLDataSet {
    Q_OBJECT
public:
    explicit TSQLTable(QObject* owner) : TCustomSQLDataSet(owner) {}
    QString TableName;
    bool GetMetadata = true;
    QString PSGetTableName() const override { return TableName; }

protected:
    QString StatementText() const override;
};
