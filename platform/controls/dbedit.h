#pragma once
// A text edit bound to a field through a data source. Typing puts the dataset into editing
// (when the source allows it); the text reaches the field when the dataset asks for it
// (before a post) or when the edit loses the focus. Esc takes back what was typed.

#include <QLineEdit>
#include <QPointer>

class TDataSource;
class TDataSet;
class TField;

class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& name);
    // The bound field while its dataset is open, else null.
    TField* Field() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void watch(TDataSet* dataSet);
    void refresh();
    void startEditing();
    void writeToField();

    QPointer<TDataSource> source_;
    QPointer<TDataSet> watched_;
    QString dataField_;
    bool modified_ = false;
    bool updating_ = false;
};
