#pragma once
// The save dialog component: a proposed file name, shown modally through the dialog seam.

#include <QObject>
#include <QString>

class QWidget;

class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner) : QObject(owner) {}
    QString FileName;
    // True when the user chose a file; FileName then holds it with its folder.
    bool Execute(QWidget* parent);
};
