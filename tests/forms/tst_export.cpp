// The photo export: what lands in the image folder, how a failing row ends it, the progress
// panel, the grid's rows, and closing the form.

#include "support/appmain.h"
#include "support/errorlog.h"
#include "support/installation.h"
#include "support/literal.h"
#include "support/recordingdialogs.h"
#include "support/testdb.h"
#include "support/typing.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "forms/muestratienda.h"
#include "platform/controls/dbgrid.h"
#include "platform/controls/dbimage.h"
#include "platform/data/clientdataset.h"
#include "platform/gui/guard.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

using namespace testdb;

namespace {
struct Photo {
    QString code;
    int item;
    QByteArray bytes; // null: no photo
};

// Encodes a 6×4 red image into memory through a QBuffer, so no file is touched; the format string
// picks Qt's image writer.
QByteArray imageBytes(const char* format) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Each call encodes afresh; where a test needs the same bytes twice it keeps one result (a1,
// photo, ok) and reuses it.
QByteArray jpeg() {
    return imageBytes("JPG");
}
QByteArray bitmap() {
    return imageBytes("BMP");
}
// A graphic-field photo: count 1, type 0x0100, length of the rest, then the rest.
QByteArray graphicField(const QByteArray& rest) {
    // The first four header bytes never vary; only the length that follows depends on the payload.
    QByteArray header("\x01\x00\x00\x01", 4);
    const quint32 n = quint32(rest.size());
    // Appends the length little-endian: a 54-byte payload gives 0x36, 0, 0, 0, so the result is
    // always 8 header bytes plus the payload.
    for (int i = 0; i < 4; ++i)
        header.append(char((n >> (8 * i)) & 0xFF));
    return header + rest;
}

// A bitmap file header and info header that promise pixels, and no pixels.
QByteArray bitmapHeaderOnly(qint32 width, qint32 height, quint16 bits) {
    // 54 bytes: a 14-byte file header and a 40-byte info header. Zero-filled, so every field not
    // set below stays 0.
    QByteArray b(54, '\0');
    // Writes the low `size` bytes of value little-endian starting at offset `at`.
    auto put = [&b](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            b[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // File size and pixel offset are both 54, so the data ends exactly where the pixels would
    // begin.
    put(2, 54, 4);  // file size
    put(10, 54, 4); // pixel offset
    put(14, 40, 4); // info header size
    // With width and height both INT_MAX at 32 bits, the pixel data would take about
    // (2^31)·(2^31)·4 = 2^64 bytes, past 2^63.
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2); // planes
    put(28, bits, 2);
    return b;
}

// Records Panel2's caption at every paint: one per row of the loop.
class CaptionRecorder : public QObject {
public:
    // Parented to the panel, so it lives as long as the panel does. The filter is installed at
    // once, which lets it catch the first paint.
    explicit CaptionRecorder(QLabel* panel) : QObject(panel), panel_(panel) {
        panel->installEventFilter(this);
    }
    QStringList captions;
    // Records on paint, not on text change. A caption set twice without a repaint in between is
    // recorded once, as with A-100's two photos.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            captions.append(panel_->text());
        // Returns false so the panel still paints normally.
        return false;
    }

private:
    QLabel* panel_;
};

// The caption expected on the panel: the code goes in unchanged, markup and trailing blanks
// included.
QString progress(const QString& code) {
    return QStringLiteral("Exportando imagen articulo ") + code + QStringLiteral("...");
}
} // namespace

// Each test function gets a fresh database and an emptied IMAGENES folder from init(), and
// cleanup() releases the forms and the database again.
class TestExport : public QObject {
    Q_OBJECT
    TestInstallation install_;
    // Log folder for fdm->dirlog; it is set once in initTestCase and restored in cleanup.
    QTemporaryDir logDir_;
    std::unique_ptr<TestDatabase> db_;
    // Replaced in every init(); the recorded dialogs are read by kind ("error", "message", "beep",
    // "confirm").
    RecordingDialogs* dialogs_ = nullptr;
    std::unique_ptr<Tfacceso> acceso_;
    // Created with acceso_ as owner; cleanup only nulls this pointer and never deletes the form
    // directly.
    Tfmuestratienda* form_ = nullptr;
    CaptionRecorder* captions_ = nullptr;

    // The image folder the export writes to, under the installation folder that init() points the
    // registry at.
    QString imagenes() const { return install_.folder() + QStringLiteral("/IMAGENES"); }
    QStringList files() const {
        // Hidden and system entries are listed too, so a planted link or dot-file is counted.
        // Sorting by name keeps the QStringList comparisons stable.
        return QDir(imagenes()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Inserts an article row whose description is "Artículo " plus the code.
    void addArticle(const QString& code) {
        execute(*fdm->Mercaro, QStringLiteral("INSERT INTO ARTICULO VALUES (?, ?)"),
                {QVariant(code), QVariant(QStringLiteral("Artículo ") + code)});
    }
    // Inserts in list order; within one article, the order the grid later shows is still up to the
    // server.
    void addPhotos(const QList<Photo>& photos) {
        for (const Photo& p : photos)
            insertPhoto(*fdm->Mercaro, p.code, p.item, p.bytes);
    }
    // Creates the export form under an access form and shows it; the export runs once it
    // has been activated.
    void showExport() {
        // The access form is created first, and the global facceso points at it before the export
        // form is built. cleanup clears that global before the next test.
        acceso_.reset(CreateOwnedForm<Tfacceso>(nullptr));
        facceso = acceso_.get();
        form_ = CreateOwnedForm<Tfmuestratienda>(acceso_.get());
        // Installed before Show, so even the first paint of Panel2 is recorded.
        captions_ = new CaptionRecorder(form_->Panel2);
        form_->Show();
        // The export runs on activation, so the wait is needed before anything can be checked;
        // processEvents then flushes the remaining paints and posted events.
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QCoreApplication::processEvents();
    }
    QStringList errors() const { return dialogs_->texts(QStringLiteral("error")); }
    // The grid's inner QTableView named "view"; its model holds the rows the grid shows.
    QAbstractItemModel* gridModel() const {
        return form_->DBGridEh2->findChild<QTableView*>(QStringLiteral("view"))->model();
    }

private slots:
    void initTestCase() {
        // The data module is created once for the whole run; every test reuses fdm and its Mercaro
        // connection.
        Application->CreateForm(fdm);
        fdm->dirlog = QFile::encodeName(logDir_.path());
    }
    // Order matters: the registry is pointed at the installation first, IMAGENES is wiped and
    // recreated empty, and the connection is opened only after the fresh database has configured
    // it.
    void init() {
        dialogs_ = installRecordingDialogs();
        install_.pointRegistryAt(install_.folder());
        QDir(imagenes()).removeRecursively();
        QVERIFY(QDir().mkpath(imagenes()));
        db_ = std::make_unique<TestDatabase>();
        QVERIFY2(db_->ok(), qPrintable(db_->errorText()));
        db_->configure(*fdm->Mercaro);
        fdm->Mercaro->Open();
    }
    void cleanup() {
        // Restores dirlog, which folderNamedByAnyBytes changes by re-running DataModuleCreate
        // against another registry. The forms are then released, and the connection is closed
        // before its database is dropped.
        fdm->dirlog = QFile::encodeName(logDir_.path());
        form_ = nullptr;
        acceso_.reset();
        facceso = nullptr;
        fdm->Mercaro->Close();
        db_.reset();
    }

    // The progress panel shows the article code as stored, whatever markup it looks like.
    void progressShowsTheCodeLiterally_data() {
        QTest::addColumn<QString>("code");
        // Each code would look different if the panel rendered it as rich text; "&amp;" also has
        // to stay five characters long.
        QTest::newRow("heading") << QStringLiteral("<h1>GRANDE");
        QTest::newRow("bold") << QStringLiteral("<b>NEGRITA");
        QTest::newRow("entity") << QStringLiteral("<u>A&amp;B");
    }
    void progressShowsTheCodeLiterally() {
        QFETCH(QString, code);
        addArticle(code);
        addPhotos({{code, 1, jpeg()}});
        showExport();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(u'\n')));
        // Exactly one paint, carrying the raw code.
        QCOMPARE(captions_->captions, QStringList{progress(code)});
        // The file name takes the code as stored, markup characters and all.
        QVERIFY(QFile::exists(imagenes() + u'/' + code + QStringLiteral("-1.jpg")));
        // The panel is hidden again, with the last row's text as it was shown.
        QVERIFY(ShownLiterally(form_->Panel2));
    }

    void writesEveryPhotoUnderItsName() {
        // a2 is not an image at all and n1 is a JPEG with bytes after its end; both must come out
        // byte for byte.
        const QByteArray a1 = jpeg(), a2 = QByteArray("not a picture"), b = bitmap();
        const QByteArray n1 = jpeg() + "tail";
        addArticle(QStringLiteral("C-1"));
        addArticle(QStringLiteral("D-1"));
        // Rows cover a negative item ("A-200--5.jpg"), a null photo (C-1, no file), trailing
        // blanks kept in the name ("Ñ-1  -3.jpg"), an empty non-null photo (D-1, a zero-byte
        // file), and a photo whose code has no article row (never exported).
        addPhotos({{QStringLiteral("A-100"), 1, a1},
                   {QStringLiteral("A-100"), 2, a2},
                   {QStringLiteral("A-200"), -5, b},
                   {QStringLiteral("C-1"), 7, QByteArray()},
                   {QStringLiteral("Ñ-1  "), 3, n1},
                   {QStringLiteral("D-1"), 0, QByteArray("")},
                   {QStringLiteral("SIN-ARTICULO"), 1, a1}});
        // A longer file of the same name is replaced, not overwritten in part.
        install_.writeFile(QStringLiteral("IMAGENES/A-100-2.jpg"), QByteArray(5000, 'x'));

        showExport();

        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(u'\n')));
        // Five files from seven rows: the null photo and SIN-ARTICULO produce none.
        QCOMPARE(files(), (QStringList{QStringLiteral("A-100-1.jpg"), QStringLiteral("A-100-2.jpg"),
                                       QStringLiteral("A-200--5.jpg"), QStringLiteral("D-1-0.jpg"),
                                       QStringLiteral("Ñ-1  -3.jpg")}));
        QCOMPARE(ReadFileBytes(imagenes() + QStringLiteral("/A-100-1.jpg")), a1);
        // Equal to the 13-byte a2, so the 5000-byte file planted above was truncated, not partly
        // overwritten.
        QCOMPARE(ReadFileBytes(imagenes() + QStringLiteral("/A-100-2.jpg")), a2);
        QCOMPARE(ReadFileBytes(imagenes() + QStringLiteral("/A-200--5.jpg")), b);
        QCOMPARE(ReadFileBytes(imagenes() + QStringLiteral("/Ñ-1  -3.jpg")), n1);
        QCOMPARE(QFileInfo(imagenes() + QStringLiteral("/D-1-0.jpg")).size(), 0);

        // Every progress text reached the screen, the null photo's included (a caption that
        // does not change needs no new paint); then the panel goes away.
        QCOMPARE(captions_->captions,
                 (QStringList{progress(QStringLiteral("A-100")), progress(QStringLiteral("A-200")),
                              progress(QStringLiteral("C-1")), progress(QStringLiteral("D-1")),
                              progress(QStringLiteral("Ñ-1  "))}));
        QVERIFY(form_->Panel2->isHidden());
        // Six rows (seven photos minus SIN-ARTICULO), with the cursor left on the last one after
        // the loop.
        QCOMPARE(form_->CArticulo->RecordCount(), 6);
        QCOMPARE(form_->CArticulo->RecNo(), 6);
        QCOMPARE(gridModel()->rowCount(), 6);
        // No dialog of any kind, not even a closing message.
        QVERIFY(dialogs_->shown.isEmpty());
    }

    // Three rows map to one file name, "A-100-4.jpg"; the lengths differ, so leftover bytes from a
    // longer earlier write would show.
    void laterRowOfTheSameNameWins() {
        addPhotos({{QStringLiteral("A-100"), 4, QByteArray("first")},
                   {QStringLiteral("A-100"), 4, QByteArray("second, longer")},
                   {QStringLiteral("A-100"), 4, QByteArray("third")}});
        showExport();
        QVERIFY(errors().isEmpty());
        // Within one article the server picks the order; the last row the grid holds wins.
        QCOMPARE(form_->CArticulo->RecNo(), 3);
        QCOMPARE(ReadFileBytes(imagenes() + QStringLiteral("/A-100-4.jpg")),
                 form_->CArticuloFTAR_IMAGEN->AsBytes());
    }

    void photoBytesWrittenUnchanged_data() {
        // kind is only TEDBImage::ReadPicture's classification; the export is expected to write
        // every one of these unchanged.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        const QByteArray j = jpeg();
        QTest::newRow("jpeg") << j << int(TPictureKind::Jpeg);
        QTest::newRow("jpeg with a damaged header")
            << QByteArray("\xFF\xD8\xFF\xC0\x00\x02garbage", 13) << int(TPictureKind::None);
        QTest::newRow("jpeg cut after the start") << j.left(40) << int(TPictureKind::None);
        QTest::newRow("bitmap") << bitmap() << int(TPictureKind::Bitmap);
        QTest::newRow("damaged bitmap") << bitmap().left(30) << int(TPictureKind::None);
        QTest::newRow("png") << imageBytes("PNG") << int(TPictureKind::None);
        QTest::newRow("icon") << imageBytes("ICO") << int(TPictureKind::Icon);
        QTest::newRow("two bytes") << QByteArray("\x00\x00", 2) << int(TPictureKind::None);
        QTest::newRow("text") << QByteArray("hola\r\n") << int(TPictureKind::None);
        QTest::newRow("graphic field holding a bitmap")
            << graphicField(bitmap()) << int(TPictureKind::Bitmap);
        QTest::newRow("graphic field holding nothing")
            << graphicField(QByteArray()) << int(TPictureKind::None);
    }
    void photoBytesWrittenUnchanged() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        // A second, valid row follows, so the export has to go on past any of these photos without
        // stopping.
        addPhotos({{QStringLiteral("A-100"), 1, bytes}, {QStringLiteral("A-200"), 1, jpeg()}});
        showExport();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(u'\n')));
        QCOMPARE(ReadFileBytes(imagenes() + QStringLiteral("/A-100-1.jpg")), bytes);
        QCOMPARE(files().size(), 2);
        // Confirms which picture kinds the rows above actually exercise.
        QCOMPARE(int(TEDBImage::ReadPicture(bytes)), kind);
    }

    void invalidGraphicFieldEndsTheExport_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("first"); // the bad photo is on the first row
        // Each bad photo is tried both as the first row and as a middle row, because the two cases
        // fail at different moments.
        const QByteArray noBitmap = graphicField("not a bitmap");
        // The length field announces the whole bitmap, but only 32 of its bytes follow the 8-byte
        // header.
        const QByteArray badLength = graphicField(bitmap()).left(40);
        for (bool first : {false, true}) {
            const char* where = first ? "first row" : "middle row";
            QTest::addRow("%s: no bitmap after the header", where) << noBitmap << first;
            QTest::addRow("%s: header length wrong", where) << badLength << first;
            // Five bytes, too short to hold the 8-byte header at all.
            QTest::addRow("%s: no header", where) << QByteArray("\x01\x00xyz", 5) << first;
            QTest::addRow("%s: no pixels", where)
                << graphicField(bitmapHeaderOnly(100, 100, 32)) << first;
            QTest::addRow("%s: pixel size past 2^63", where)
                << graphicField(bitmapHeaderOnly(INT_MAX, INT_MAX, 32)) << first;
        }
    }
    void invalidGraphicFieldEndsTheExport() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, first);
        const QByteArray ok = jpeg();
        // The bad photo sits on A-100 or on A-200; Ñ-1 always comes after it and is never reached.
        addPhotos({{QStringLiteral("A-100"), 1, first ? bytes : ok},
                   {QStringLiteral("A-200"), 1, first ? ok : bytes},
                   {QStringLiteral("Ñ-1"), 1, ok}});
        showExport();
        // One error only: the export stops at the bad row instead of reporting each later row.
        QCOMPARE(errors().size(), 1);
        QVERIFY2(errors().first().endsWith(QStringLiteral("Bitmap image is not valid")),
                 qPrintable(errors().first()));
        if (first) {
            // Raised at the opening, before the panel was shown.
            QVERIFY(files().isEmpty());
            QVERIFY(form_->Panel2->isHidden());
            QVERIFY(captions_->captions.isEmpty());
        } else {
            // A-100 was written before the move to A-200 failed; Ñ-1 never got its turn.
            QCOMPARE(files(), QStringList{QStringLiteral("A-100-1.jpg")});
            // Raised at the move to the row, before its progress text.
            QVERIFY(form_->Panel2->isVisible());
            // The panel still shows the previous row's text, since the failure comes before
            // A-200's caption is set.
            QCOMPARE(form_->Panel2->text(), progress(QStringLiteral("A-100")));
        }
        QVERIFY(form_->isVisible());
        // The export fails, but the form stays open with all three rows loaded.
        QCOMPARE(form_->CArticulo->RecordCount(), 3);
    }

    void columnOfAnotherTypeFailsAtOpening() {
        // Item numbers held as text: the form's integer field cannot take them.
        execute(*fdm->Mercaro,
                QStringLiteral("ALTER TABLE FOTOS_ARTICULO ALTER FTAR_ITEM TYPE VARCHAR(11)"));
        const QString insert = QStringLiteral(
            "INSERT INTO FOTOS_ARTICULO (ARTI_COD, FTAR_ITEM, FTAR_IMAGEN) VALUES (?, ?, ?)");
        // "x7" cannot be read as a number, but the failure comes from the column's type alone,
        // when the dataset opens.
        for (const auto& [code, item] : {std::pair{"A-100", "1"}, {"A-200", "x7"}, {"Ñ-1", "2"}})
            execute(*fdm->Mercaro, insert,
                    {QString::fromUtf8(code), QString::fromUtf8(item), jpeg()});
        showExport();
        QCOMPARE(errors().size(), 1);
        QVERIFY2(errors().first().endsWith(QStringLiteral(
                     "CArticulo: Type mismatch for field 'FTAR_ITEM', expecting: Integer actual: "
                     "String")),
                 qPrintable(errors().first()));
        QVERIFY(files().isEmpty());
        QVERIFY(captions_->captions.isEmpty());
        QVERIFY(form_->Panel2->isHidden());
        // The dataset is left closed and the grid empty, with nothing written and no caption
        // shown.
        QVERIFY(!form_->CArticulo->Active());
        QCOMPARE(gridModel()->rowCount(), 0);
        QVERIFY(form_->isVisible());
    }

    void fileThatCannotBeWritten_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("failingCode"); // the row the export stops at
        QTest::addColumn<QString>("failingName"); // relative to IMAGENES
        QTest::addColumn<QStringList>("written");
        const QStringList first{QStringLiteral("A-100-1.jpg")};
        // With the folder gone, the first row already fails. The folder is not recreated (checked
        // with folderExists below).
        QTest::newRow("folder missing") << QStringLiteral("B") << false << QStringLiteral("A-100")
                                        << QStringLiteral("A-100-1.jpg") << QStringList{};
        // B exists (created just below), yet "B/1" must not be written into it as a subfolder.
        QTest::newRow("slash") << QStringLiteral("B/1") << true << QStringLiteral("B/1")
                               << QStringLiteral("B/1-1.jpg") << first;
        // Taken as a path, this name would leave the installation folder; the snapshot of that
        // folder below must stay unchanged.
        QTest::newRow("up and out")
            << QStringLiteral("B/../../x") << true << QStringLiteral("B/../../x")
            << QStringLiteral("B/../../x-1.jpg") << first;
        // Backslash and colon are expected to fail the same way, with the name kept verbatim in
        // the message.
        QTest::newRow("backslash") << QStringLiteral("B\\1") << true << QStringLiteral("B\\1")
                                   << QStringLiteral("B\\1-1.jpg") << first;
        QTest::newRow("colon") << QStringLiteral("B:1") << true << QStringLiteral("B:1")
                               << QStringLiteral("B:1-1.jpg") << first;
    }
    void fileThatCannotBeWritten() {
        QFETCH(QString, code);
        QFETCH(bool, folderExists);
        QFETCH(QString, failingCode);
        QFETCH(QString, failingName);
        QFETCH(QStringList, written);
        addArticle(code);
        addPhotos({{QStringLiteral("A-100"), 1, jpeg()},
                   {code, 1, jpeg()},
                   {QStringLiteral("Ñ-1"), 1, jpeg()}});
        // A folder the name would reach if the code were taken as a path.
        QDir().mkpath(imagenes() + QStringLiteral("/B"));
        if (!folderExists)
            QVERIFY(QDir(imagenes()).removeRecursively());
        // Entries of the installation folder before the export; any new entry after it would mean
        // a write outside IMAGENES.
        const QStringList outside =
            QDir(install_.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        showExport();

        const QString path = imagenes() + u'/' + failingName;
        QCOMPARE(errors().size(), 1);
        // The message must carry the full path of the failing name, quoted, followed by ". ".
        QVERIFY2(errors().first().contains(QStringLiteral("Cannot create file \"") + path +
                                           QStringLiteral("\". ")),
                 qPrintable(errors().first()));
        // Unlike a bad photo, a write failure comes after the row's caption is shown, so the panel
        // names the failing code.
        QVERIFY(form_->Panel2->isVisible());
        QCOMPARE(form_->Panel2->text(), progress(failingCode));
        QCOMPARE(QFileInfo::exists(imagenes()), folderExists);
        QCOMPARE(files(), written);
        // The code was never taken as a path into B.
        QVERIFY(QDir(imagenes() + QStringLiteral("/B")).isEmpty());
        QCOMPARE(QDir(install_.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 outside);
    }

    // A link planted under an image file's name is replaced by the file; what it points to
    // is never written, created or emptied.
    void plantedLinkIsReplaced_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("before"); // null: the target does not exist
        const QString outside = install_.folder() + QStringLiteral("/fuera");
        QTest::newRow("to a file") << outside << QByteArray("ajeno, sin tocar");
        QTest::newRow("dangling") << outside << QByteArray();
        // Writes to /dev/full fail. A non-null empty "before" marks a target that exists but whose
        // contents are never read.
        QTest::newRow("to a full device") << QStringLiteral("/dev/full") << QByteArray("");
    }
    void plantedLinkIsReplaced() {
        QFETCH(QString, target);
        QFETCH(QByteArray, before);
        const QByteArray photo = jpeg();
        addPhotos({{QStringLiteral("A-100"), 1, photo}});
        // Clears a "fuera" left behind by an earlier row.
        QFile::remove(install_.folder() + QStringLiteral("/fuera"));
        // Only targets inside the installation folder are created here, so /dev/full is never
        // written.
        if (!before.isNull() && target.startsWith(install_.folder()))
            install_.writeFile(QStringLiteral("fuera"), before);
        const QString link = imagenes() + QStringLiteral("/A-100-1.jpg");
        QVERIFY(QFile::link(target, link));

        showExport();

        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(u'\n')));
        QCOMPARE(files(), QStringList{QStringLiteral("A-100-1.jpg")});
        // The link itself was replaced by a regular file holding the photo.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(ReadFileBytes(link), photo);
        if (before.isNull())
            QVERIFY(!QFileInfo::exists(target));
        else if (QFileInfo(target).isFile()) // a device is not read: /dev/full never ends
            QCOMPARE(ReadFileBytes(target), before);
    }

    // The photos and the error log go to the folder the registry names, byte for byte.
    void folderNamedByAnyBytes_data() {
        QTest::addColumn<QByteArray>("name"); // a folder in the installation folder
        QTest::addColumn<bool>("separator");  // the value ends in "/"
        QTest::newRow("Windows-1252 byte") << QByteArray("caf\xE9") << false;
        QTest::newRow("comma and semicolon") << QByteArray("erp,2024;old") << false;
        QTest::newRow("blanks and quotes") << QByteArray(" \"erp\" 'x' ") << false;
        QTest::newRow("backslashes, trailing separator") << QByteArray("a\\b\\") << true;
    }
    void folderNamedByAnyBytes() {
        QFETCH(QByteArray, name);
        QFETCH(bool, separator);
        // The folder name is appended as raw bytes after the locally encoded installation path, so
        // a Windows-1252 byte stays a single byte and is not re-encoded.
        const QByteArray folder = QFile::encodeName(install_.folder()) + '/' + name;
        const std::filesystem::path where(folder.toStdString());
        // Its destructor removes the folder on every exit, including the early return of a failing
        // QVERIFY.
        struct Remove {
            std::filesystem::path path;
            ~Remove() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remove{where};
        // create_directories returns true only when it creates something, so a folder left over
        // from an earlier run fails here.
        QVERIFY(std::filesystem::create_directories(where / "IMAGENES"));
        install_.setRegistry("Directorio=" + folder + (separator ? "/" : ""));
        // Re-reads the registry, so both the image folder and the error log follow the new value;
        // cleanup puts dirlog back.
        fdm->DataModuleCreate(fdm);
        const QByteArray photo = jpeg();
        // The two-byte A-200 photo makes the export fail, which forces a line into ERRORES.TXT as
        // well.
        addPhotos({{QStringLiteral("A-100"), 1, photo},
                   {QStringLiteral("A-200"), 1, QByteArray("\x01\x00", 2)}});

        showExport();

        QCOMPARE(errors().size(), 1);
        // Reads through std::filesystem with the byte path, bypassing Qt's file-name decoding.
        const auto contents = [](const std::filesystem::path& file) {
            std::ifstream in(file, std::ios::binary);
            return QByteArray::fromStdString(
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        };
        QCOMPARE(contents(where / "IMAGENES" / "A-100-1.jpg"), photo);
        QVERIFY(contents(where / "ERRORES.TXT").contains("Bitmap image is not valid"));
    }

    void noRowsNoFilesNoMessage() {
        // The only photo has no article row, so the grid stays empty; the dataset still opens, and
        // no dialog is shown.
        addPhotos({{QStringLiteral("SIN-ARTICULO"), 1, jpeg()}});
        showExport();
        QVERIFY(dialogs_->shown.isEmpty());
        QVERIFY(files().isEmpty());
        QVERIFY(form_->Panel2->isHidden());
        QVERIFY(form_->CArticulo->Active());
        QCOMPARE(gridModel()->rowCount(), 0);
    }

    void registryKeyMissingAsksForEveryPhoto() {
        // With the key missing, files go under the root folder; an existing /IMAGENES would make
        // the write succeed.
        if (QFileInfo::exists(QStringLiteral("/IMAGENES")))
            QSKIP("this machine has a folder /IMAGENES");
        // A-100's null photo writes nothing, so only A-200 reaches the disk and produces the error
        // on the second run.
        addPhotos(
            {{QStringLiteral("A-100"), 1, QByteArray()}, {QStringLiteral("A-200"), 1, jpeg()}});
        showExport(); // with the key, for the access form's creation
        QCOMPARE(files().size(), 1);
        install_.removeKey();
        dialogs_->shown.clear();
        // Run again as the activation would: the folder read empty starts the path at the root.
        guarded(form_, [this] { form_->FormActivate(form_); });
        // The key is restored right away, so cleanup and later tests find it.
        install_.pointRegistryAt(install_.folder());
        // Dialogs in this exact order, and no others.
        QCOMPARE(dialogs_->kinds(), (QStringList{QStringLiteral("message"), QStringLiteral("beep"),
                                                 QStringLiteral("error")}));
        QVERIFY2(errors().first().contains(QStringLiteral("\"/IMAGENES/A-200-1.jpg\"")),
                 qPrintable(errors().first()));
    }

    void exportRunsOnce() {
        addPhotos({{QStringLiteral("A-100"), 1, jpeg()}});
        addPhotos({{QStringLiteral("A-200"), 1, QByteArray("\x01\x00", 2)}});
        showExport();
        QCOMPARE(errors().size(), 1);
        // Deleting the written file shows whether a second activation would export again.
        QVERIFY(QFile::remove(imagenes() + QStringLiteral("/A-100-1.jpg")));
        // Another window of the program takes the focus and hands it back.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QCoreApplication::processEvents();
        // Regaining the focus neither rewrote the file nor raised a new error, so the export ran
        // only once.
        QVERIFY(files().isEmpty());
        QCOMPARE(errors().size(), 1);
    }

    void gridChangesNeverReachTheDatabase() {
        addPhotos({{QStringLiteral("A-100"), 1, jpeg()},
                   {QStringLiteral("A-200"), 1, jpeg()},
                   {QStringLiteral("Ñ-1"), 1, jpeg()}});
        showExport();
        QAbstractItemModel* model = gridModel();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codigo"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descripción"));
        // Edits the description of the first row through the grid's model.
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("cambiada")));
        form_->CArticulo->Post();
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("cambiada"));
        form_->CArticulo->SetRecNo(2);
        // The deletion asks for confirmation, and the recorded dialog answers it.
        form_->DBGridEh2->DeleteRow();
        QCOMPARE(dialogs_->texts(QStringLiteral("confirm")).size(), 1);
        QCOMPARE(model->rowCount(), 2);
        // Both the edit and the deletion are held in the dataset as pending changes.
        QCOMPARE(form_->CArticulo->ChangeCount(), 2);

        // The close button hides the form and closes the dataset, dropping the pending changes.
        form_->PngSpeedButton1->click();
        QVERIFY(!form_->isVisible());
        QVERIFY(!form_->CArticulo->Active());
        // One row is affected only if the stored description still has its original text, so the
        // edit never reached the database.
        QCOMPARE(
            execute(*fdm->Mercaro, QStringLiteral("UPDATE ARTICULO SET ARTI_DES = ARTI_DES WHERE "
                                                  "ARTI_DES = 'Camiseta algodón'")),
            1);
        // All three photo rows remain, the deleted grid row included.
        QCOMPARE(execute(*fdm->Mercaro, QStringLiteral("UPDATE FOTOS_ARTICULO SET FTAR_ITEM = 1")),
                 3);
        QVERIFY(dialogs_->texts(QStringLiteral("error")).isEmpty());
    }

    // After the export the current row is the last one; the find box still finds an earlier
    // row, as a user types it: Ctrl+F, the text, Enter.
    void findAfterTheExportFindsAnEarlierRow() {
        addPhotos({{QStringLiteral("A-100"), 1, jpeg()},
                   {QStringLiteral("A-200"), 1, jpeg()},
                   {QStringLiteral("Ñ-1"), 1, jpeg()}});
        showExport();
        QCOMPARE(form_->CArticulo->RecNo(), 3);
        auto* view = form_->DBGridEh2->findChild<QTableView*>(QStringLiteral("view"));
        view->setFocus();
        // Ctrl+F on the grid's view opens its find dialog, named "FindDialog".
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        auto* dialog = form_->DBGridEh2->findChild<QDialog*>(QStringLiteral("FindDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("FindText"));
        // Lowercase text still finds A-200, and the search moves back from the last row to the
        // second.
        typeText(text, QStringLiteral("a-2"));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(form_->CArticulo->RecNo(), 2);
        QCOMPARE(form_->CArticulo->FieldByName(QStringLiteral("ARTI_COD"))->AsString(),
                 QStringLiteral("A-200"));
        // A beep would be recorded as a dialog, so an empty list means the search succeeded.
        QVERIFY(dialogs_->shown.isEmpty()); // no beep
        dialog->close();
    }

    // Last: it runs the program's message loop to its end.
    void closingTheExportEndsTheProgram() {
        addPhotos({{QStringLiteral("A-100"), 1, jpeg()}});
        // Runs the real start-up path: the access form is created through Application, and its
        // button opens the export.
        Application->CreateForm(facceso);
        facceso->SpeedButton1->setEnabled(true);
        // Queued, so the click happens only once the message loop below is running.
        QTimer::singleShot(0, facceso->SpeedButton1, &QToolButton::click);
        bool exported = false;
        QTimer poll;
        // Every 10 ms, waits until the export form is visible with its dataset open, notes whether
        // the photo was written, then closes the form.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (fmuestratienda && fmuestratienda->isVisible() &&
                fmuestratienda->CArticulo->Active()) {
                exported = QFile::exists(imagenes() + QStringLiteral("/A-100-1.jpg"));
                fmuestratienda->PngSpeedButton1->click();
            }
        });
        poll.start(10);
        // Returns false if the loop has not ended within 20 seconds.
        const bool ended = RunMessageLoop(std::chrono::seconds(20));
        poll.stop();
        QVERIFY(ended);
        QVERIFY(exported);
        // Closing the export form terminated the application.
        QVERIFY(Application->Terminated());
        QVERIFY(errors().isEmpty());
    }
};

APPLICATION_TEST_MAIN(TestExport)
#include "tst_export.moc"
