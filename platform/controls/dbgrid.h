#pragma once
// Data grid over a data source: one line per row of the dataset, columns bound to fields and
// titled by their display labels, an indicator column for the current row and an empty
// footer row. Title clicks sort a client dataset in memory (Ctrl adds a column to the
// sort), typing searches the focused column incrementally, Ctrl+F opens a find box, and rows
// can be edited, inserted (Ins) and deleted (Ctrl+Del, after a confirmation) in memory.
// Every change it makes to the dataset runs through the guard with the grid as sender. The
// text of an open cell editor reaches its field before the row is posted.

#include "platform/data/dataset.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QDialog;
class QTableView;

class TDBGridEh : public QFrame, private TDataLink {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget* parent = nullptr);
    ~TDBGridEh() override;

    void SetDataSource(TDataSource* source);

    // Columns, in display order as stored; titled by the field's display label.
    void AddColumn(const QString& fieldName);
    int ColumnCount() const { return int(columns_.size()); }
    QString ColumnTitle(int column) const;

    bool AutoFitColWidths = true;
    bool SortLocal = true;
    bool IncSearch = true;
    bool DialogFind = true;
    bool MultiSortMarking = true;
    void SetFooterRowCount(int count);

    // A title click: alone it sorts by that column, again reverses it; with `combine` the
    // column joins the sort (or is reversed in it).
    void TitleClick(int column, bool combine);

    // Moves to the first row whose text in the focused column starts with `text` (case
    // ignored); false, with a beep, when none does.
    bool IncrementalSearch(const QString& text);
    // From the row after the current one down, then from the first row, once round: the
    // first whose focused column holds `text` (case ignored); false, with a beep, when none does.
    bool FindNext(const QString& text);
    // The find box, shown window-modal without blocking the caller.
    QDialog* ShowFindDialog();

    void InsertRow();
    void DeleteRow();

    // Row of the view that shows the dataset's current row, -1 when none.
    int CurrentViewRow() const;
    // What the indicator column shows for a view row: "" , "current", "edit" or "insert".
    QString Indicator(int viewRow) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Model;
    class Header;
    class Delegate;
    friend class Model;
    friend class Header;
    friend class Delegate;

    struct SortMarker {
        int Column;
        bool Descending;
    };

    void StateChanged() override { SyncFromDataSet(); }
    void DataEvent() override;
    void UpdateRecord() override;
    void FocusControl(TField* field) override;

    TField* ColumnField(int column) const;
    QString CellText(int viewRow, int column) const;
    int FocusedColumn() const;
    void SyncFromDataSet();
    int ShownRowCount() const;
    void MoveToViewRow(int viewRow);
    void FitColumns();
    void ApplySort();
    template <class F> void Guarded(F&& operation);

    QList<QString> columns_;
    QList<SortMarker> sortMarkers_; // as marked on the titles, first key first
    QTableView* view_;
    Model* model_;
    Delegate* delegate_;
    QWidget* footer_;
    int insertRow_ = 0;
    int shownRows_ = 0;
    bool syncing_ = false;
    bool syncPending_ = false;
    QString incText_;
    qint64 incTime_ = 0;
    QPointer<QDialog> findDialog_;
};
