// Saving the store settings while another connection works on the same table of a server
// database: a save the database refuses is reported once, applies nothing and keeps the form
// open with the change pending; after "Esc: Salir" the next form saves as usual. A commit the
// database refuses leaves neither a lock nor a transaction behind.

#include "support/appmain.h"
#include "support/errorlog.h"
#include "support/installation.h"
#include "support/recordingdialogs.h"
#include "support/testdb.h"
#include "support/typing.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "forms/configurar.h"
#include "platform/controls/dbedit.h"
#include "platform/data/clientdataset.h"
#include "platform/data/fields.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QToolButton>

using namespace testdb;

namespace {
const QString recordChanged = QStringLiteral("Record not found or changed by another user");
const QString manyRecords = QStringLiteral("Update matched more than one record");
} // namespace

class TestConfigurarServer : public QObject {
    Q_OBJECT
    TestInstallation install_;
    QTemporaryDir logDir_;
    ServerCoordinates server_;
    RecordingDialogs* dialogs_ = nullptr;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TSQLConnection> other_;
    std::unique_ptr<Tfacceso> access_;

    Tfconfigurar* open() { return showOwnedForm<Tfconfigurar>(access_.get()); }
    static void retype(TDBEdit* edit, const QString& text) {
        clearText(edit);
        typeText(edit, text);
    }
    // Every row of the table as the other connection sees it, in a stable order.
    QStringList table() {
        TSQLQuery q(nullptr);
        q.SetSQLConnection(other_.get());
        q.SQL = QStringLiteral("SELECT * FROM CONFIGURA_TIENDAV");
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList values;
            for (TField* field : q.Fields())
                values.append(field->IsNull() ? QStringLiteral("<null>") : field->AsString());
            rows.append(values.join(u'|'));
        }
        q.Close();
        rows.sort();
        return rows;
    }
    QString log() const { return QStringDecoder("windows-1252")(ErrorLogBytes()); }

private slots:
    void initTestCase() {
        QString missing;
        const auto server = serverFromEnvironment(&missing);
        // A missing server is a failure, never a skip: scripts/test always starts one.
        QVERIFY2(server, qPrintable(missing + QStringLiteral(" is not set: run through "
                                                             "scripts/test")));
        server_ = *server;
        QVERIFY(logDir_.isValid());
        Application->CreateForm(fdm);
    }
    void init() {
        dialogs_ = installRecordingDialogs();
        StartEmptyErrorLog(logDir_.path());
        db_ = std::make_unique<TestDatabase>(server_);
        QVERIFY2(db_->ok(), qPrintable(db_->errorText()));
        db_->configure(*fdm->Mercaro);
        fdm->Mercaro->SetConnected(true);
        other_ = std::make_unique<TSQLConnection>(nullptr);
        db_->configure(*other_);
        other_->SetConnected(true);
        access_.reset(CreateOwnedForm<Tfacceso>(nullptr));
    }
    void cleanup() {
        access_.reset();
        fdm->CConftienda->Close();
        fdm->Mercaro->SetConnected(false);
        other_.reset();
        db_.reset();
    }

    void refusedSave_data() {
        QTest::addColumn<QStringList>("before");    // the other connection, before the form reads
        QTest::addColumn<QStringList>("meanwhile"); // ... and after it has read
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("logged");    // the start of the raw message
        QTest::addColumn<QString>("shown");     // empty: the raw message itself
        QTest::addColumn<QString>("hostAfter"); // what the next form shows
        QTest::addColumn<bool>("retryApplies"); // the next form's save

        QTest::newRow("row changed")
            << QStringList{}
            << QStringList{QStringLiteral("UPDATE CONFIGURA_TIENDAV SET COTV_HOSTFTP = 'otro'")}
            << QStringLiteral("DBEdit4") << QStringLiteral("nuevo") << recordChanged << QString()
            << QStringLiteral("otro") << true;
        QTest::newRow("row deleted")
            << QStringList{} << QStringList{QStringLiteral("DELETE FROM CONFIGURA_TIENDAV")}
            << QStringLiteral("DBEdit4") << QStringLiteral("nuevo") << recordChanged << QString()
            << QString() << true;
        // Equal in every column, so the update cannot tell them apart, now or later.
        QTest::newRow("two identical rows")
            << QStringList{QStringLiteral(
                   "INSERT INTO CONFIGURA_TIENDAV SELECT * FROM CONFIGURA_TIENDAV")}
            << QStringList{} << QStringLiteral("DBEdit4") << QStringLiteral("nuevo") << manyRecords
            << QString() << QStringLiteral("ftp.tienda.example") << false;
        QTest::newRow("character outside the table's set")
            << QStringList{} << QStringList{} << QStringLiteral("DBEdit4")
            << QStringLiteral("\u03a9mega")
            << QStringLiteral("SQL Server Error: arithmetic exception, numeric overflow, or "
                              "string truncation\r\nCannot transliterate character between "
                              "character sets")
            << QString() << QStringLiteral("ftp.tienda.example") << true;
        QTest::newRow("key taken")
            << QStringList{QStringLiteral("ALTER TABLE CONFIGURA_TIENDAV ADD CONSTRAINT "
                                          "CONFTIENDA_DB UNIQUE (COTV_DBTIENDA)"),
                           QStringLiteral("INSERT INTO CONFIGURA_TIENDAV (COTV_URLADMIN, "
                                          "COTV_DBTIENDA) VALUES ('https://otra', 'otra_db')")}
            << QStringList{} << QStringLiteral("DBEdit9") << QStringLiteral("otra_db")
            << QStringLiteral("SQL Server Error: violation of PRIMARY or UNIQUE KEY constraint")
            << QStringLiteral("Ya existe el registro en la tabla Conftiendav")
            << QStringLiteral("ftp.tienda.example") << true;
    }
    void refusedSave() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, meanwhile);
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, logged);
        QFETCH(QString, shown);
        QFETCH(QString, hostAfter);
        QFETCH(bool, retryApplies);
        for (const QString& sql : before)
            execute(*other_, sql);
        Tfconfigurar* f = open();
        auto* target = f->findChild<TDBEdit*>(edit);
        QVERIFY(target);
        retype(target, typed);
        for (const QString& sql : meanwhile)
            execute(*other_, sql);
        const QStringList stored = table();

        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);

        // One report: one log line with the raw text, one beep, one box.
        const QString entry = log();
        QVERIFY2(entry.section(u',', 3).startsWith(logged) && entry.endsWith(u'\n'),
                 qPrintable(entry));
        QCOMPARE(entry.count(logged), 1);
        QCOMPARE(dialogs_->kinds(), (QStringList{QStringLiteral("beep"), QStringLiteral("error")}));
        const QString message = entry.section(u',', 3).chopped(2);
        QCOMPARE(dialogs_->texts(QStringLiteral("error")).first(),
                 shown.isEmpty() ? message : shown);
        // Nothing applied; the form open with the change pending.
        QCOMPARE(table(), stored);
        QVERIFY(f->isVisible());
        QCOMPARE(f->CConftienda->ChangeCount(), 1);
        QCOMPARE(target->text(), typed);

        // "Esc: Salir" drops it; the next form shows the database's values and saves.
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QVERIFY(!f->isVisible());
        dialogs_->shown.clear();
        Tfconfigurar* again = open();
        QCOMPARE(again->DBEdit4->text(), hostAfter);
        retype(again->DBEdit1, QStringLiteral("https://segunda"));
        QTest::mouseClick(again->SpeedButton3, Qt::LeftButton);
        const QStringList saved = table().filter(QStringLiteral("https://segunda|"));
        if (retryApplies) {
            QVERIFY(!again->isVisible());
            QVERIFY(dialogs_->shown.isEmpty());
            QCOMPARE(saved.size(), 1);
        } else {
            QVERIFY(again->isVisible());
            QCOMPARE(dialogs_->texts(QStringLiteral("error")), QStringList{manyRecords});
            QVERIFY(saved.isEmpty());
        }
    }

    // The database refuses a commit: nothing of it may stay behind on the form's connection,
    // neither a lock on the row nor a transaction that later reads and saves run in.
    void refusedCommit() {
        execute(*other_, QStringLiteral("CREATE EXCEPTION E_BAD 'commit refused: bad host'"));
        execute(*other_, QStringLiteral("CREATE TRIGGER T_COMMIT ACTIVE ON TRANSACTION COMMIT AS "
                                        "BEGIN IF (EXISTS(SELECT 1 FROM CONFIGURA_TIENDAV WHERE "
                                        "COTV_HOSTFTP = 'bad')) THEN EXCEPTION E_BAD; END"));
        // An attachment takes in the database's triggers as they are when it is made.
        fdm->Mercaro->SetConnected(false);
        fdm->Mercaro->SetConnected(true);
        const QStringList stored = table();
        Tfconfigurar* f = open();
        retype(f->DBEdit4, QStringLiteral("bad"));
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);

        const QString refusal = QStringLiteral("commit refused: bad host");
        QVERIFY2(log().count(refusal) == 1, qPrintable(log()));
        QCOMPARE(dialogs_->kinds(), (QStringList{QStringLiteral("beep"), QStringLiteral("error")}));
        QVERIFY(dialogs_->texts(QStringLiteral("error")).first().contains(refusal));
        QVERIFY(f->isVisible());
        QVERIFY(!fdm->Mercaro->InTransaction());
        QCOMPARE(table(), stored);
        // Nobody has to wait for the refused change: an update of the row that may not wait
        // goes through at once (it changes nothing, so the form's row still matches). Its
        // session runs no database triggers: the commit trigger's read would wait for a row
        // held by a live transaction, without a time limit.
        const auto quoted = [](QString text) -> QString {
            return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
                   QLatin1Char('\'');
        };
        QVERIFY2(db_->runIsql(QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\n"
                                             "SET TRANSACTION NO WAIT;\n"
                                             "UPDATE CONFIGURA_TIENDAV SET COTV_HOSTFTP = "
                                             "COTV_HOSTFTP;\nCOMMIT;\n")
                                  .arg(quoted(db_->connectionString()), quoted(db_->user()),
                                       quoted(db_->password())),
                              {QStringLiteral("-nodbtriggers")}),
                 qPrintable(db_->errorText()));
        // Reads on the form's connection see the database, not the refused change.
        fdm->CConftienda->Open();
        QCOMPARE(fdm->CConftiendaCOTV_HOSTFTP->AsString(), QStringLiteral("ftp.tienda.example"));
        fdm->CConftienda->Close();

        // The corrected value is saved in a transaction of its own and committed.
        dialogs_->shown.clear();
        retype(f->DBEdit4, QStringLiteral("good"));
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QVERIFY2(dialogs_->shown.isEmpty(),
                 qPrintable(dialogs_->texts(QStringLiteral("error")).join(u'\n')));
        QVERIFY(!f->isVisible());
        QVERIFY(!fdm->Mercaro->InTransaction());
        QCOMPARE(table().size(), 1);
        QCOMPARE(table().first().section(u'|', 3, 3), QStringLiteral("good"));
        QCOMPARE(log().count(refusal), 1);
    }
};

APPLICATION_TEST_MAIN(TestConfigurarServer)
#include "tst_configurar_server.moc"
