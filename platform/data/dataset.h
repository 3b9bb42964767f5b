#pragma once
// Base of every dataset: a current row, fields in dataset order, open/close, navigation, and
// the provider-support hooks through which a provider runs a dataset it does not know.

#include "fields.h"

#include <QList>
#include <QObject>
#include <QVariant>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TUpdateKind { ukModify = 0, ukInsert = 1, ukDelete = 2 };

// One column as a provider hands it over.
struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Required = false;
};

class TDataSet;
class TDataSource;

// A data-aware control's side of its data source: the source hands it every event of the
// dataset it shows, within the call that caused it, so that what the control raises reaches
// the code that moved the dataset (exceptions never travel through Qt's signals). Links are
// told in the order they joined their source.
class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    // Leaves the previous source's links and joins this one's; tells the link nothing.
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return source_; }
    // The dataset the source shows, or null.
    TDataSet* DataSet() const;

    // The dataset opened, closed or went into or out of editing, or the source shows another
    // dataset or none; a data event follows.
    virtual void StateChanged() {}
    // The current row moved, a value of it changed, or rows came or went.
    virtual void DataEvent() {}
    // Write what the control holds into its field; a failure stops the post that asked.
    virtual void UpdateRecord() {}
    // A field of the dataset needs the user's attention.
    virtual void FocusControl(TField* field) { Q_UNUSED(field); }

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
};

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner);
    ~TDataSet() override;

    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active);
    void Open();
    void Close();
    TDataSetState State() const { return state_; }

    // Fields in dataset order: persistent ones as declared, or those made at opening.
    const QList<TField*>& Fields() const { return fields_; }
    TField* FindField(const QString& fieldName) const;
    TField* FieldByName(const QString& fieldName) const; // raises EDatabaseError when missing

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const { return false; }
    virtual int RecordCount() const = 0;
    bool IsEmpty() const { return Eof() && Bof(); }

    // The current row's value of a column; an invalid QVariant is null.
    virtual QVariant FieldValue(int fieldNo) const = 0;
    virtual void SetFieldValue(int fieldNo, const QVariant& value);

    // Provider support. A provider sets command text and parameters, opens the dataset,
    // reads its rows and, for a table, applies changes in a transaction of its own.
    virtual void PSSetCommandText(const QString& commandText);
    virtual void PSSetParams(const TParams& params);
    virtual QList<TFieldDef> PSFieldDefs() const;
    virtual QString PSGetTableName() const;
    virtual bool PSInTransaction() const;
    virtual void PSStartTransaction();
    virtual void PSEndTransaction(bool commit);
    // Runs a statement of the provider's own, returning the rows it affected.
    virtual int PSExecuteStatement(const QString& sql, const TParams& params);

    // Field list upkeep; persistent fields attach themselves through TField::SetDataSet.
    void AttachField(TField* field);
    void DetachField(TField* field);

    // Has every linked control write its text into its field (before a post).
    void UpdateRecord();
    // Gives the control of a field the focus.
    void FocusControl(TField* field);

protected:
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    void SetState(TDataSetState state);
    // Tells the links of every source that shows this dataset; what a link raises leaves
    // from here.
    void DataChanged();
    // Binds the fields to the columns by name, or makes fields owned by the dataset when
    // none were declared. Raises "<name>: Field 'X' not found" for a declared field
    // without a column, "<name>: Type mismatch for field 'X', expecting: Integer
    // actual: String" for one whose column is of another type, and "<name>: Size mismatch
    // for field 'X', expecting: 25 actual: 40" for a string field (of a declared size)
    // whose column holds more characters.
    void BindFields(const QList<TFieldDef>& columns);
    void ReleaseDynamicFields();
    void CheckActive() const; // raises "Cannot perform this operation on a closed dataset"
    // "<Name>: <message>", as data-access errors name their component.
    [[noreturn]] void DatabaseError(const QString& message) const;

private:
    friend class TDataSource;
    // Tells every link of every source; a link or source may leave or join while told.
    template <class F> void NotifyLinks(F&& tell);

    QList<TField*> fields_;
    QList<TField*> dynamicFields_;
    TDataSetState state_ = TDataSetState::dsInactive;
    QList<TDataSource*> sources_;
};

// A persistent field as a stored description declares it: owned by the form or module that
// declares it, named after its dataset and column unless given a name of its own, and bound
// to the column by name when the dataset opens.
template <class F>
F* DeclareField(QObject* owner, TDataSet* dataSet, const QString& column, int size, bool required,
                const QString& displayLabel = {}, const QString& name = {}) {
    auto* field = new F(owner);
    field->setObjectName(name.isEmpty() ? dataSet->objectName() + column : name);
    field->FieldName = column;
    field->Size = size;
    field->Required = required;
    field->DisplayLabel = displayLabel;
    field->SetDataSet(dataSet);
    return field;
}

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner) : QObject(owner) {}
    // The links are told that they show nothing any more.
    ~TDataSource() override;
    TDataSet* DataSet() const { return dataSet_; }
    // Tells every link of the change.
    void SetDataSet(TDataSet* dataSet);
    bool AutoEdit = true;

private:
    friend class TDataSet;
    friend class TDataLink;
    template <class F> void NotifyLinks(F&& tell);
    void TellLinksDataSetChanged();

    TDataSet* dataSet_ = nullptr;
    QList<TDataLink*> links_;
};
