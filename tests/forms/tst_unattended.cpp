// The unattended run: command-line values log in and start the export by themselves, once
// per program start; anything short of that leaves the access form for interactive use.

#include "support/appmain.h"
#include "support/installation.h"
#include "support/recordingdialogs.h"
#include "support/testdb.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "forms/muestratienda.h"
#include "platform/controls/datetimepicker.h"
#include "platform/sys/cmdline.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

class TestUnattended : public QObject {
    Q_OBJECT
    TestInstallation install_;
    RecordingDialogs* dialogs_ = nullptr;
    std::unique_ptr<testdb::TestDatabase> db_;

    struct Outcome {
        bool exportShown = false;
        QDate dateWhileExporting;
        bool ended = false; // the message loop ended by itself
        QStringList servers;
        int status = -1; // the exit status the program would end with
    };

    // Runs the program's start-up with these values and closes the export form if it opens.
    // A run expected to export ends by itself (the export form is closed as soon as it
    // shows); one expected to stay interactive is ended after a short wait.
    Outcome run(const QStringList& values, bool endsByItself = false) {
        OverrideCommandLineValues(values);
        Outcome outcome;
        Application->Initialize();
        Application->CreateForm(fdm);
        Application->CreateForm(facceso);
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            if (fmuestratienda && fmuestratienda->isVisible()) {
                outcome.exportShown = true;
                outcome.dateWhileExporting = facceso->EFecIni->date();
                fmuestratienda->close();
            }
        });
        poll.start();
        // A run that stays interactive is ended at the limit, with the server list read.
        outcome.ended = RunMessageLoop(std::chrono::milliseconds(endsByItself ? 60000 : 3000), [&] {
            for (int i = 0; i < facceso->Servidor->count(); ++i)
                outcome.servers.append(facceso->Servidor->itemText(i));
        });
        outcome.status = Application->ExitStatus();
        OverrideCommandLineValues(std::nullopt);
        return outcome;
    }
    QStringList values(const QString& company, const QString& date = QString()) const {
        QStringList v{
            install_.folder(),   QStringLiteral("SYSDBA"), QStringLiteral("x"), company,
            QStringLiteral("5"), QStringLiteral("6"),      QStringLiteral("7"), QStringLiteral("8"),
            QStringLiteral("9"), QStringLiteral("0")};
        if (!date.isEmpty())
            v.append(date);
        return v;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        db_ = std::make_unique<testdb::TestDatabase>();
        QVERIFY2(db_->ok(), qPrintable(db_->errorText()));
        QVERIFY2(db_->runIsql(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                             "INSERT INTO FOTOS_ARTICULO VALUES ('A-100', 1, "
                                             "x'FFD8FFE0', 'frontal.jpg');\nCOMMIT;\n")
                                  .arg(db_->filePath())),
                 qPrintable(db_->errorText()));
        QDir().mkpath(install_.folder() + QStringLiteral("/datos/01"));
        QDir().mkpath(install_.folder() + QStringLiteral("/IMAGENES"));
        QVERIFY(QFile::copy(db_->filePath(),
                            install_.folder() + QStringLiteral("/datos/01/mercaro.fdb")));
        install_.setServers({QStringLiteral("primero"), QStringLiteral("segundo")});
    }
    void init() { dialogs_ = installRecordingDialogs(); }
    void cleanup() { Application->ReleaseComponents(); }

    void tenValuesLogInAndExport() {
        const Outcome o = run(values(QStringLiteral("01")), true);
        QVERIFY(o.exportShown);
        QCOMPARE(o.dateWhileExporting, QDate(2024, 3, 15));
        QVERIFY(o.ended); // closing the export form ended the program
        QCOMPARE(o.status, 0);
    }

    // Closing the window after a failed export ends the program with the failure's status.
    void failedExportEndsWithStatusOne() {
        const QString imagenes = install_.folder() + QStringLiteral("/IMAGENES");
        QVERIFY(QDir(imagenes).removeRecursively());
        const Outcome o = run(values(QStringLiteral("01")), true);
        QVERIFY(QDir().mkpath(imagenes));
        QVERIFY(o.exportShown);
        QVERIFY(o.ended);
        QCOMPARE(dialogs_->texts(QStringLiteral("error")).size(), 1);
        QCOMPARE(o.status, 1);
    }

    void valueElevenIsShownAfterTheLogin() {
        const Outcome o = run(values(QStringLiteral("01"), QStringLiteral("2/1/2025")), true);
        QVERIFY(o.exportShown);
        QCOMPARE(o.dateWhileExporting, QDate(2025, 1, 2));
    }

    void fewerThanTenValuesIsAnInteractiveRun() {
        QStringList v = values(QStringLiteral("01"));
        v.removeLast();
        const Outcome o = run(v);
        QVERIFY(!o.exportShown);
        QVERIFY(!o.ended);
        QCOMPARE(o.servers, (QStringList{QStringLiteral("primero"), QStringLiteral("segundo")}));
        QVERIFY(dialogs_->shown.isEmpty());
        QCOMPARE(o.status, 0);
    }

    void emptyValuesMoveTheOthersUp() {
        QStringList v = values(QStringLiteral("01"));
        v.insert(3, QString()); // an empty pair of quotes where a value would begin
        v.removeLast();
        const Outcome o = run(v);
        QVERIFY(!o.exportShown);
        QCOMPARE(o.servers.size(), 2);
    }

    void failedLoginLeavesTheFormForInteractiveUse() {
        const Outcome o = run(values(QStringLiteral("99")));
        QVERIFY(!o.exportShown);
        QVERIFY(!o.ended);
        QCOMPARE(o.servers, QStringList{install_.folder()});
        const QStringList errors = dialogs_->texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1); // not attempted again
        QVERIFY2(errors[0].startsWith(QStringLiteral("No se encontró el archivo o la ruta ")),
                 qPrintable(errors[0]));
        QCOMPARE(o.status, 1);
    }

    void invalidValueElevenStopsBeforeTheExport() {
        const Outcome o = run(values(QStringLiteral("01"), QStringLiteral("31/02/2025")));
        QVERIFY(!o.exportShown);
        QCOMPARE(dialogs_->texts(QStringLiteral("error")),
                 QStringList{QStringLiteral(
                     "Se presento el siguiente error: '31/02/2025' is not a valid date")});
        QCOMPARE(o.status, 1);
    }
};

APPLICATION_TEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
