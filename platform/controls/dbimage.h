#pragma once
// Data-aware image control bound to a blob field. With AutoDisplay it takes in the current
// row's photo on every data event of its dataset: it tells the picture format from the first
// two bytes and reads only what it needs to know the picture (a JPEG only its header). The
// photo's bytes are kept as stored, so SaveToFile writes them back unchanged.

#include "platform/data/dataset.h"

#include <QByteArray>
#include <QWidget>

enum class TPictureKind { None, Bitmap, Icon, Metafile, Jpeg };

class TEDBImage : public QWidget, private TDataLink {
    Q_OBJECT
public:
    explicit TEDBImage(QWidget* parent = nullptr);

    void SetDataSource(TDataSource* source);
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& fieldName);
    TField* Field() const;

    bool AutoDisplay = true;
    bool ZoomToFit = false;

    // Drops the picture and takes in the current row's photo. A photo in the graphic-field
    // layout (starting 01 00) that holds no valid bitmap raises EInvalidGraphic; anything else
    // that is no readable picture leaves the picture empty and still counts as loaded.
    void LoadPicture();

    // Writes the field's stored bytes unchanged, when the picture is loaded and the field is a
    // blob field: whole into a new file in the same folder, renamed over the name at the end,
    // so an earlier file stays as it was on any failure. The path is a file name's bytes, used
    // as they are. Where the folder takes no new file, a writable earlier file is written over
    // in place instead. An earlier file that may not be written is left alone. Raises
    // EFCreateError naming the path.
    void SaveToFile(const QByteArray& path) const;

    // The kind of picture a photo's bytes hold, without decoding pixels; raises only for the
    // graphic-field layout without a valid bitmap.
    static TPictureKind ReadPicture(const QByteArray& bytes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DataEvent() override;

    QString dataField_;
    QByteArray photo_; // shares the field's bytes
    bool loaded_ = false;
    TPictureKind kind_ = TPictureKind::None;
};
