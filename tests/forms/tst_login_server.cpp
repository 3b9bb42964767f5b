// The login through the access form against the loopback server: the server entry names
// host, port and folder, and the server checks the password.

#include "support/appmain.h"
#include "support/installation.h"
#include "support/program.h"
#include "support/recordingdialogs.h"
#include "support/testdb.h"
#include "support/typing.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "platform/controls/datetimepicker.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>
#include <QUuid>

namespace {
// Runs the access form's login against a database server named in the environment, where the
// server entry is host:folder and the server checks user and password. initTestCase creates one
// database for company 01 in a new, uniquely named folder under the server's database directory by
// piping a CREATE DATABASE line and the default fixture scripts to isql-fb; cleanupTestCase drops
// that database and removes the folder. sqlString makes an SQL string literal by doubling single
// quotes, so it's becomes 'it''s'. init sets the server list to that single entry before each
// test.
QString sqlString(QString text) {
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
} // namespace

class TestLoginServer : public QObject {
    Q_OBJECT
    TestInstallation install_;
    RecordingDialogs* dialogs_ = nullptr;
    // Host, user, password and database directory, read from the environment in initTestCase.
    testdb::ServerCoordinates server_;
    QString entryFolder_; // holds datos/01/mercaro.fdb on the server
    // Set only once creation succeeded, so cleanupTestCase drops only a database this run made.
    bool created_ = false;

    // For example host h and folder /d/login-x give h:/d/login-x, the entry the form shows and
    // uses.
    QString entry() const { return server_.Host + QLatin1Char(':') + entryFolder_; }
    QString database(const QString& company) const {
        return entry() + QStringLiteral("/datos/") + company + QStringLiteral("/mercaro.fdb");
    }

    // Runs a script through isql-fb; its output, password hidden, when it fails.
    QString isql(const QString& sql) const {
        QProcess process;
        // Merging errors into the output lets the failure text hold both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b")});
        if (!process.waitForStarted())
            return QStringLiteral("isql-fb did not start");
        process.write(sql.toUtf8());
        // The script goes through standard input; closing it lets isql-fb reach the end and exit.
        process.closeWriteChannel();
        process.waitForFinished(120000);
        QString output = QString::fromUtf8(process.readAll());
        // Masks the password before the output can reach the test log.
        output.replace(server_.Password, QStringLiteral("***"));
        // A crash, a non-zero exit or a printed Statement failed each count as failure, the last
        // even with exit code 0.
        const bool failed = process.exitStatus() != QProcess::NormalExit ||
                            process.exitCode() != 0 ||
                            output.contains(QLatin1String("Statement failed"));
        return failed ? QStringLiteral("isql-fb failed:\n") + output : QString();
    }

    void start() {
        StartProgram(install_.folder());
        QVERIFY(facceso->isActiveWindow());
    }
    // Types the three fields and leaves the company field with Tab.
    static void login(const QString& user, const QString& password, const QString& company) {
        TypeOver(facceso->Tusua, user);
        TypeOver(facceso->TClave, password);
        TypeOver(facceso->Cia, company);
        QTest::keyClick(facceso->Cia, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        QString missing;
        const auto server = testdb::serverFromEnvironment(&missing);
        // A run without the server variables fails rather than being skipped.
        if (!server)
            QFAIL(qPrintable(missing + QStringLiteral(" is not set; start the test server")));
        if (server->DatabaseDir.isEmpty())
            QFAIL("FB_TEST_DBDIR is not set; start the test server");
        server_ = *server;
        // A new UUID folder keeps runs from meeting each other's databases.
        entryFolder_ = QDir(server_.DatabaseDir)
                           .filePath(QStringLiteral("login-") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
        QVERIFY(QDir().mkpath(entryFolder_ + QStringLiteral("/datos/01")));
        // Path, user and password are quoted by sqlString; the client speaks UTF-8 while the
        // database's default character set is WIN1252.
        QString sql = QStringLiteral("SET NAMES UTF8;\nCREATE DATABASE %1 USER %2 PASSWORD %3 "
                                     "DEFAULT CHARACTER SET WIN1252;\n")
                          .arg(sqlString(database(QStringLiteral("01"))), sqlString(server_.User),
                               sqlString(server_.Password));
        for (const QString& script : testdb::defaultScripts()) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::ReadOnly));
            sql += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
        }
        const QString failure = isql(sql);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        created_ = true;
    }
    void cleanupTestCase() {
        if (created_)
            isql(QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\nDROP DATABASE;\n")
                     .arg(sqlString(database(QStringLiteral("01"))), sqlString(server_.User),
                          sqlString(server_.Password)));
        if (!entryFolder_.isEmpty())
            QDir(entryFolder_).removeRecursively();
    }
    void init() {
        dialogs_ = installRecordingDialogs();
        install_.setServers({entry()});
    }
    void cleanup() { Application->ReleaseComponents(); }

    // A login through the server entry ends like a local one, with the fixture date 15 March 2024
    // and the focus in the date field.
    void rightPassword() {
        start();
        QCOMPARE(facceso->Servidor->currentText(), entry());
        login(server_.User, server_.Password, QStringLiteral("01"));
        QVERIFY2(dialogs_->shown.isEmpty(),
                 qPrintable(dialogs_->texts(QStringLiteral("error")).join(u'\n')));
        QVERIFY(fdm->Mercaro->Connected());
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("Database")),
                 database(QStringLiteral("01")));
        QVERIFY(!facceso->Panel5->isVisible());
        QVERIFY(facceso->SpeedButton1->isEnabled());
        QVERIFY(facceso->SpeedButton3->isEnabled());
        QVERIFY(facceso->EFecIni->isEnabled());
        QCOMPARE(facceso->EFecIni->date(), QDate(2024, 3, 15));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->EFecIni));
    }

    void refused_data() {
        QTest::addColumn<bool>("loggedInBefore");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("company");
        const QString sysdba = QStringLiteral("SYSDBA"), company = QStringLiteral("01");
        QTest::newRow("wrong password") << false << sysdba << false << company;
        QTest::newRow("wrong password after a login") << true << sysdba << false << company;
        QTest::newRow("unknown user") << false << QStringLiteral("NADIE") << true << company;
        // The password is checked before the file is looked for.
        QTest::newRow("wrong password, missing company")
            << false << sysdba << false << QStringLiteral("99");
    }
    // Every refusal shows the same message and leaves the connection closed with the typed values
    // in its parameters; the buttons and date field stay enabled only after an earlier successful
    // login.
    void refused() {
        QFETCH(bool, loggedInBefore);
        QFETCH(QString, user);
        QFETCH(bool, rightPassword);
        QFETCH(QString, company);
        start();
        if (loggedInBefore) {
            login(server_.User, server_.Password, QStringLiteral("01"));
            QVERIFY(fdm->Mercaro->Connected());
        }
        // The NADIE row sends the right password, so only the user is unknown.
        login(user, rightPassword ? server_.Password : QStringLiteral("no-es-la-clave"), company);
        QCOMPARE(dialogs_->texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("El nombre de Usuario o la clave son incorrectas.")});
        QVERIFY(!fdm->Mercaro->Connected());
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("Database")), database(company));
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("User_Name")), user);
        QVERIFY(facceso->Panel5->isVisible());
        QCOMPARE(facceso->Panel5->text(), QStringLiteral("Conectando a la base de datos ") +
                                              company + QStringLiteral(" ..."));
        QCOMPARE(facceso->SpeedButton1->isEnabled(), loggedInBefore);
        QCOMPARE(facceso->SpeedButton3->isEnabled(), loggedInBefore);
        QCOMPARE(facceso->EFecIni->isEnabled(), loggedInBefore);
    }

    // The server's message names the missing file whole, however long its path.
    void missingCompany_data() {
        QTest::addColumn<QString>("company");
        QTest::newRow("99") << QStringLiteral("99");
        QTest::newRow("5,000 characters") << QString(5000, u'A');
    }
    void missingCompany() {
        QFETCH(QString, company);
        start();
        TypeOver(facceso->Tusua, server_.User);
        TypeOver(facceso->TClave, server_.Password);
        TypeOver(facceso->Cia, QStringLiteral("9"));
        facceso->Cia->setText(company); // pasted
        QTest::keyClick(facceso->Cia, Qt::Key_Tab);
        QCoreApplication::processEvents();
        // The error names the path on the server without the host: prefix of the entry.
        QCOMPARE(dialogs_->texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("No se encontró el archivo o la ruta ") + entryFolder_ +
                             QStringLiteral("/datos/") + company + QStringLiteral("/mercaro.fdb")});
        QVERIFY(!fdm->Mercaro->Connected());
    }
};

APPLICATION_TEST_MAIN(TestLoginServer)
#include "tst_login_server.moc"
