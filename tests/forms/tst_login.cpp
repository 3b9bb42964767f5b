// The login through the access form on embedded databases laid out as an installation
// (<entry>/datos/<company>/mercaro.fdb).

#include "support/appmain.h"
#include "support/installation.h"
#include "support/literal.h"
#include "support/program.h"
#include "support/recordingdialogs.h"
#include "support/testdb.h"
#include "support/typing.h"

#include "datamodule/dm.h"
#include "forms/acceso.h"
#include "platform/base/exceptions.h"
#include "platform/controls/datetimepicker.h"
#include "platform/sys/cmdline.h"
#include "platform/sys/dates.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace {
// Drives the access form the way a user does and checks what each login leaves behind: the
// connection and its parameters, the progress panel, the buttons, the date field, the focus and
// the dialogs shown. initTestCase builds five company databases under one server entry from a
// single test database, each altered in its store settings. Every test starts the program afresh:
// init points the server list at that entry and cleanup releases the program. The helpers type the
// fields and leave the company field, because the login runs from that field's exit handler.
// LoginWatch records opens, closes, panel paints and date changes during one login.
const QDate storeDate(2024, 3, 15);
// Date the form shows when the store settings give no upload date, either no row (company 02) or a
// null date (company 03).
const QDate dateZero(1899, 12, 30);

// What happened to the connection and the progress panel during one login.
struct LoginWatch : QObject {
    // Counts of connectedChanged signals carrying false and true; a test expecting no reconnect
    // checks that their sum stays zero.
    int closes = 0;
    int opens = 0;
    // Captured inside the open signal, so it shows the panel as it was when the connection opened,
    // not after the login finished and hid it.
    bool panelShownAtOpen = false;
    QString panelTextAtOpen;
    // Paint count at the moment of the open; it stays -1 when no open happens, so a check of > 0
    // also fails if the connection never opened.
    int panelPaintsBeforeOpen = -1;
    int panelPaints = 0;
    QList<QDate> dates; // every date the date field was set to

    // Reads fdm and facceso, so it must be built after start(); it records only what happens after
    // it is built.
    LoginWatch() {
        connect(fdm->Mercaro, &TSQLConnection::connectedChanged, this, [this](bool open) {
            if (!open) {
                ++closes;
                return;
            }
            ++opens;
            panelShownAtOpen = facceso->Panel5->isVisible();
            panelTextAtOpen = facceso->Panel5->text();
            panelPaintsBeforeOpen = panelPaints;
        });
        connect(facceso->EFecIni, &QDateEdit::dateChanged, this,
                [this](const QDate& date) { dates.append(date); });
        facceso->Panel5->installEventFilter(this);
    }
    // Only counts paint events; returning false lets the panel still paint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++panelPaints;
        return false;
    }
};
} // namespace

// Each private slot is a test, and a slot ending in _data feeds rows to the slot of the same name.
class TestLogin : public QObject {
    Q_OBJECT
    TestInstallation install_;
    // Replaced in every init, so each test sees only the dialogs of its own program run.
    RecordingDialogs* dialogs_ = nullptr;
    // Default locale at the start of the run, restored in cleanup after start() has changed it.
    QLocale systemLocale_;
    QString dbFolder_; // server entry whose datos/<company>/mercaro.fdb are the test databases

    // Example: company 01 gives <folder>/datos/01/mercaro.fdb, the value a login must write to the
    // Database parameter.
    QString pathOf(const QString& company) const {
        return dbFolder_ + QStringLiteral("/datos/") + company + QStringLiteral("/mercaro.fdb");
    }

    void start(const QString& locale = QStringLiteral("es_ES")) {
        // Set before the program starts, so the form's short date format comes from it: es_ES
        // shows 15/3/24, C shows 15/3/2024.
        QLocale::setDefault(QLocale(locale));
        StartProgram(install_.folder());
        QVERIFY(facceso->isActiveWindow());
    }

    // Types into the login fields as a user would, leaving the focus in the company field.
    static void fill(const QString& user, const QString& password, const QString& company) {
        // The company is typed last so that the focus ends in Cia, where leave() expects it.
        TypeOver(facceso->Tusua, user);
        TypeOver(facceso->TClave, password);
        TypeOver(facceso->Cia, company);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->Cia));
    }
    // Leaves the company field; the exit handler runs once the focus has moved.
    static void leave(Qt::Key key = Qt::Key_Tab) {
        QTest::keyClick(facceso->Cia, key);
        // Lets the queued focus change and the exit handler run; without this the caller's checks
        // would run before the login.
        QCoreApplication::processEvents();
    }
    // On failure the message lists every recorded error dialog, so the cause shows in the test
    // output.
    void login(const QString& company = QStringLiteral("01")) {
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), company);
        leave();
        QVERIFY2(fdm->Mercaro->Connected(),
                 qPrintable(dialogs_->texts(QStringLiteral("error")).join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase() {
        systemLocale_ = QLocale();
        dbFolder_ = install_.folder();
        // Built once and copied for every company; its error text explains why it could not be
        // built.
        testdb::TestDatabase source;
        QVERIFY2(source.ok(), qPrintable(source.errorText()));
        // 01 as in the fixtures, 02 without a store-settings row, 03 with no upload date,
        // 04 with another date, 05 without one of the store-settings columns.
        const QString changes[] = {
            QString(), QStringLiteral("DELETE FROM CONFIGURA_TIENDAV"),
            QStringLiteral("UPDATE CONFIGURA_TIENDAV SET COTV_FECULT = NULL"),
            QStringLiteral("UPDATE CONFIGURA_TIENDAV SET COTV_FECULT = '2025-06-30'"),
            QStringLiteral("ALTER TABLE CONFIGURA_TIENDAV DROP COTV_DBTIENDA")};
        // Index i gives company 0<i+1>, so the order of changes must follow the comment above;
        // changes[0] is empty and leaves 01 unaltered.
        for (int i = 0; i < 5; ++i) {
            const QString company = QStringLiteral("0%1").arg(i + 1);
            QVERIFY(QDir().mkpath(dbFolder_ + QStringLiteral("/datos/") + company));
            // The copy is altered, never the source, so each company differs from the fixtures by
            // exactly one change.
            QVERIFY(QFile::copy(source.filePath(), pathOf(company)));
            if (!changes[i].isEmpty())
                QVERIFY2(source.runIsql(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD "
                                                       "'masterkey';\n%2;\nCOMMIT;\n")
                                            .arg(pathOf(company), changes[i])),
                         qPrintable(source.errorText()));
        }
    }
    void init() {
        dialogs_ = installRecordingDialogs();
        // The second entry names a folder that does not exist; logins are expected to use the
        // first entry.
        install_.setServers({dbFolder_, QStringLiteral("/no/such/server")});
    }
    void cleanup() {
        // Ends the program run so the next start() builds a fresh form, and drops any command-line
        // override set by commandLineDate.
        Application->ReleaseComponents();
        OverrideCommandLineValues(std::nullopt);
        QLocale::setDefault(systemLocale_);
    }

    // Each row gives the locale, the key that leaves the company field, and the expected text of
    // the date field for 15 March 2024.
    void loginThroughTheForm_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Spanish, Tab")
            << QStringLiteral("es_ES") << int(Qt::Key_Tab) << QStringLiteral("15/3/24");
        QTest::newRow("Spanish, Enter")
            << QStringLiteral("es_ES") << int(Qt::Key_Return) << QStringLiteral("15/3/24");
        QTest::newRow("C, Tab") << QStringLiteral("C") << int(Qt::Key_Tab)
                                << QStringLiteral("15/3/2024");
    }
    // Typing alone must not connect; leaving the company field opens the connection once, with the
    // panel painted before the open and hidden after, and the date field then receives the store
    // date and the focus.
    void loginThroughTheForm() {
        QFETCH(QString, locale);
        QFETCH(int, key);
        QFETCH(QString, shown);
        start(locale);
        LoginWatch watch;
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QStringLiteral("01"));
        QVERIFY(!fdm->Mercaro->Connected()); // typing alone logs nobody in
        // The field masks each typed character: nine for masterkey.
        QCOMPARE(facceso->TClave->displayText(), QStringLiteral("*********"));
        leave(Qt::Key(key));
        QVERIFY(dialogs_->shown.isEmpty());
        QVERIFY(fdm->Mercaro->Connected());
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("Database")),
                 pathOf(QStringLiteral("01")));
        // The panel was on screen, painted, before the blocking open.
        QCOMPARE(watch.opens, 1);
        QVERIFY(watch.panelShownAtOpen);
        QCOMPARE(watch.panelTextAtOpen, QStringLiteral("Conectando a la base de datos 01 ..."));
        // A counted paint shows the panel was drawn, not only made visible, before the open
        // blocked the event loop.
        QVERIFY(watch.panelPaintsBeforeOpen > 0);
        QVERIFY(!facceso->Panel5->isVisible());
        QVERIFY(facceso->SpeedButton1->isEnabled());
        QVERIFY(facceso->SpeedButton3->isEnabled());
        QVERIFY(facceso->EFecIni->isEnabled());
        QCOMPARE(facceso->EFecIni->date(), storeDate);
        // The field is first set to today, then to the store date read after the open; any other
        // set in between would show here.
        QCOMPARE(watch.dates, (QList<QDate>{QDate::currentDate(), storeDate}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->EFecIni));
        // The date field shows the date in the same short format the login reads.
        QCOMPARE(facceso->EFecIni->displayFormat(), ShortDateFormat());
        QCOMPARE(facceso->EFecIni->text(), shown);
        // The text round-trips through DateToStr and StrToDate, in es_ES as 15/3/24 both ways.
        QCOMPARE(DateToStr(storeDate), shown);
        QCOMPARE(StrToDate(shown), storeDate);
    }

    void closingAfterALoginEndsTheProgram_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("cancel button") << false;
        QTest::newRow("Esc") << true;
    }
    // After a login, either the cancel button or Esc from the focused field ends the whole program
    // rather than only hiding the form.
    void closingAfterALoginEndsTheProgram() {
        QFETCH(bool, byKey);
        start();
        login();
        if (byKey)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(facceso->SpeedButton2, Qt::LeftButton);
        QVERIFY(Application->Terminated());
        QVERIFY(!facceso->isVisible());
        QVERIFY(dialogs_->shown.isEmpty());
    }

    void clickOnTheServerListLogsIn() {
        start();
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QStringLiteral("01"));
        // The click also opens the drop-down list, a window of its own holding the focus.
        QTest::mouseClick(facceso->Servidor, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Closes the list so the remaining checks and cleanup run with it shut.
        facceso->Servidor->hidePopup();
        QVERIFY(fdm->Mercaro->Connected());
        QVERIFY(facceso->SpeedButton1->isEnabled());
    }

    void emptyFieldDoesNothing_data() {
        QTest::addColumn<int>("empty"); // 0 user, 1 password, 2 company
        QTest::addColumn<bool>("loggedInBefore");
        const char* names[] = {"user", "password", "company"};
        // Six rows: each of the three fields empty, with and without an earlier login.
        for (int field = 0; field < 3; ++field) {
            QTest::addRow("%s empty, first login", names[field]) << field << false;
            QTest::addRow("%s empty, after a login", names[field]) << field << true;
        }
    }
    // With any field empty, leaving the company field must do nothing: no open or close, unchanged
    // parameters, no dialog, and the 2001 date set before is kept. Company 02 would show dateZero
    // if it logged in, so a wrong login would be seen.
    void emptyFieldDoesNothing() {
        QFETCH(int, empty);
        QFETCH(bool, loggedInBefore);
        start();
        if (loggedInBefore)
            login();
        const QStringList params = fdm->Mercaro->Params.Lines();
        facceso->EFecIni->setDate(QDate(2001, 1, 1));
        LoginWatch watch;
        QStringList values{QStringLiteral("SYSDBA"), QStringLiteral("masterkey"),
                           QStringLiteral("02")};
        // For example empty = 1 clears the password, giving SYSDBA, an empty password and 02.
        values[empty].clear();
        fill(values[0], values[1], values[2]);
        leave();
        QCOMPARE(watch.closes + watch.opens, 0);
        QCOMPARE(fdm->Mercaro->Connected(), loggedInBefore);
        QCOMPARE(fdm->Mercaro->Params.Lines(), params);
        QVERIFY(dialogs_->shown.isEmpty());
        QVERIFY(!facceso->Panel5->isVisible());
        // The panel keeps the text of the earlier login to 01, or stays empty; it is only hidden.
        QCOMPARE(facceso->Panel5->text(),
                 loggedInBefore ? QStringLiteral("Conectando a la base de datos 01 ...")
                                : QString());
        QCOMPARE(facceso->SpeedButton1->isEnabled(), loggedInBefore);
        QCOMPARE(facceso->SpeedButton3->isEnabled(), loggedInBefore);
        QCOMPARE(facceso->EFecIni->date(), QDate(2001, 1, 1));
        // Without an earlier login the focus moves from Cia to the server list; after one, to the
        // date field.
        QWidget* focus = facceso->Servidor;
        if (loggedInBefore)
            focus = facceso->EFecIni;
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    // Leaving the company field again after a login closes the connection once and opens it once
    // more, drawing the panel again and resetting the date to the store date.
    void leavingAgainLogsInAgain() {
        start();
        login();
        LoginWatch watch;
        facceso->EFecIni->setDate(QDate(2001, 1, 1));
        // The click puts the focus back in Cia without retyping; Return then leaves it.
        QTest::mouseClick(facceso->Cia, Qt::LeftButton);
        leave(Qt::Key_Return);
        QVERIFY(dialogs_->shown.isEmpty());
        QCOMPARE(watch.closes, 1);
        QCOMPARE(watch.opens, 1);
        QVERIFY(watch.panelShownAtOpen);
        QVERIFY(watch.panelPaintsBeforeOpen > 0);
        QVERIFY(fdm->Mercaro->Connected());
        QVERIFY(!facceso->Panel5->isVisible());
        QCOMPARE(facceso->EFecIni->date(), storeDate);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->EFecIni));
    }

    // Every login reads its own company's store settings; a company whose settings cannot be
    // read fails as it does at a first login, whatever was read before.
    void storeSettingsReadAtEveryLogin() {
        start();
        // Company 05 lacks a column, so this first login fails, and its error text becomes the
        // reference for later failures.
        login(QStringLiteral("05"));
        const QStringList failure = dialogs_->texts(QStringLiteral("error"));
        QCOMPARE(failure.size(), 1);
        QVERIFY2(failure.first().contains(QStringLiteral("COTV_DBTIENDA")),
                 qPrintable(failure.first()));
        QVERIFY(!facceso->SpeedButton1->isEnabled());
        // Calling cleanup and init by hand starts a second program run within the same test, with
        // fresh dialogs.
        cleanup();
        init();

        start();
        // The order alternates good and failing settings, so each login must read its own company:
        // 05 after 03 must fail, and 01 after 05 must show storeDate again.
        const struct {
            const char* company;
            QDate shown; // invalid: the store settings fail
        } logins[] = {{"01", storeDate}, {"04", QDate(2025, 6, 30)}, {"03", dateZero},
                      {"05", QDate()},   {"01", storeDate},          {"02", dateZero}};
        for (const auto& l : logins) {
            const QString company = QString::fromLatin1(l.company);
            dialogs_->shown.clear();
            // A login that keeps the previous date would leave 2001-01-01 and be caught.
            facceso->EFecIni->setDate(QDate(2001, 1, 1));
            login(company);
            QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("Database")), pathOf(company));
            QVERIFY(!facceso->Panel5->isVisible());
            QVERIFY(facceso->SpeedButton1->isEnabled()); // since the first login
            if (l.shown.isValid()) {
                QVERIFY2(dialogs_->shown.isEmpty(), qPrintable(company));
                QCOMPARE(facceso->EFecIni->date(), l.shown);
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->EFecIni));
            } else {
                // The failing login still connects, as login() checks, but leaves the date field
                // at today and repeats the first run's error.
                QCOMPARE(dialogs_->texts(QStringLiteral("error")), failure);
                QCOMPARE(facceso->EFecIni->date(), QDate::currentDate());
            }
        }
    }

    void failedLogin_data() {
        QTest::addColumn<bool>("loggedInBefore");
        QTest::newRow("first login") << false;
        QTest::newRow("after a login") << true;
    }
    // Company 99 has no database: the error names the full path, the panel stays up with its text,
    // and the buttons and date field stay enabled only if an earlier login had succeeded.
    void failedLogin() {
        QFETCH(bool, loggedInBefore);
        start();
        if (loggedInBefore)
            login();
        const QDate shownBefore = facceso->EFecIni->date();
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QStringLiteral("99"));
        if (loggedInBefore) {
            // Enter would move on to the date field; the user clicks the server list instead
            // (its focus change, without the drop-down a click would open).
            facceso->Servidor->setFocus(Qt::MouseFocusReason);
            QCoreApplication::processEvents();
        } else {
            leave(Qt::Key_Return); // wraps round to the server list
        }
        QCOMPARE(dialogs_->texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("No se encontró el archivo o la ruta ") +
                             pathOf(QStringLiteral("99"))});
        QVERIFY(!fdm->Mercaro->Connected());
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("Database")),
                 pathOf(QStringLiteral("99")));
        QVERIFY(facceso->Panel5->isVisible());
        QCOMPARE(facceso->Panel5->text(), QStringLiteral("Conectando a la base de datos 99 ..."));
        QCOMPARE(facceso->SpeedButton1->isEnabled(), loggedInBefore);
        QCOMPARE(facceso->SpeedButton3->isEnabled(), loggedInBefore);
        QCOMPARE(facceso->EFecIni->isEnabled(), loggedInBefore);
        // The failed login leaves the date field untouched.
        QCOMPARE(facceso->EFecIni->date(), shownBefore);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->Servidor));

        // Leaving the company field again with a good company retries.
        dialogs_->shown.clear();
        login();
        QVERIFY(!facceso->Panel5->isVisible());
        QVERIFY(facceso->SpeedButton1->isEnabled());
    }

    // The panel shows the company code as typed, whatever markup it looks like.
    void panelShowsTheCompanyLiterally_data() {
        QTest::addColumn<QString>("company");
        QTest::newRow("heading") << QStringLiteral("<h2>99");
        QTest::newRow("bold") << QStringLiteral("<b>99</b>");
        QTest::newRow("entity") << QStringLiteral("<u>A&amp;B");
    }
    // The expected panel text is plain concatenation, so the label must show the markup as
    // characters.
    void panelShowsTheCompanyLiterally() {
        QFETCH(QString, company);
        start();
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), company);
        leave();
        // No such company: the panel stays up with its text.
        QCOMPARE(dialogs_->texts(QStringLiteral("error")).size(), 1);
        QVERIFY(facceso->Panel5->isVisible());
        QCOMPARE(facceso->Panel5->text(), QStringLiteral("Conectando a la base de datos ") +
                                              company + QStringLiteral(" ..."));
        QVERIFY(ShownLiterally(facceso->Panel5));
    }

    // However long the company code, the missing file is named: the server's message is read
    // whole, so its I/O error is still recognised.
    void missingDatabaseWithALongPath_data() {
        QTest::addColumn<QString>("company");
        QTest::newRow("5,000 characters") << QString(5000, u'A');
        // Same length in characters as the row above, but each ñ takes two bytes in UTF-8,
        // doubling the byte length.
        QTest::newRow("5,000 letters of two bytes") << QString(5000, u'ñ');
    }
    void missingDatabaseWithALongPath() {
        QFETCH(QString, company);
        start();
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QStringLiteral("9"));
        // Replaces the typed 9 whole, so the field holds all 5,000 characters when it is left.
        facceso->Cia->setText(company); // pasted
        leave();
        QCOMPARE(
            dialogs_->texts(QStringLiteral("error")),
            QStringList{QStringLiteral("No se encontró el archivo o la ruta ") + pathOf(company)});
        QVERIFY(!fdm->Mercaro->Connected());
    }

    void storeSettingsWithoutADate_data() {
        QTest::addColumn<QString>("company");
        QTest::newRow("no row") << QStringLiteral("02");
        QTest::newRow("null date") << QStringLiteral("03");
    }
    // Either case logs in normally and shows dateZero, written 30/12/99 under es_ES.
    void storeSettingsWithoutADate() {
        QFETCH(QString, company);
        start();
        login(company);
        QVERIFY(dialogs_->shown.isEmpty());
        QCOMPARE(facceso->EFecIni->date(), dateZero);
        QCOMPARE(facceso->EFecIni->text(), QStringLiteral("30/12/99"));
        QVERIFY(facceso->SpeedButton1->isEnabled());
        QVERIFY(facceso->SpeedButton3->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(facceso->EFecIni));
    }

    // The connection starts with 13 parameter lines, including empty Database, Password and
    // User_Name entries; a login fills these in place, and a second login overwrites the same
    // three, so count and order never change.
    void parameterListAfterALogin() {
        start();
        QStringList expected = fdm->Mercaro->Params.Lines();
        QCOMPARE(expected.size(), 13);
        QCOMPARE(expected[2], QStringLiteral("Database="));
        QCOMPARE(expected[6], QStringLiteral("Password="));
        QCOMPARE(expected[11], QStringLiteral("User_Name="));
        login();
        expected[2] = QStringLiteral("Database=") + pathOf(QStringLiteral("01"));
        // After the login this line reads with a lower-case key, so the whole line is replaced,
        // not only its value.
        expected[6] = QStringLiteral("password=masterkey");
        expected[11] = QStringLiteral("User_Name=SYSDBA");
        QCOMPARE(fdm->Mercaro->Params.Lines(), expected);
        // A second login writes over the same entries.
        QTest::mouseClick(facceso->Cia, Qt::LeftButton);
        leave();
        QCOMPARE(fdm->Mercaro->Params.Lines(), expected);
    }

    // Logins that reach the open with unusual texts; none of these paths exists.
    void valuesUsedAsTyped_data() {
        QTest::addColumn<QStringList>("servers"); // empty: no server list file
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("database");
        const QString user = QStringLiteral("SYSDBA");
        QTest::newRow("drive-letter entry")
            << QStringList{QStringLiteral("d:\\erp")} << user << QStringLiteral("07")
            << QStringLiteral("d:\\erp/datos/07/mercaro.fdb");
        QTest::newRow("entry ending in a backslash")
            << QStringList{QStringLiteral("d:\\erp\\")} << user << QStringLiteral("07")
            << QStringLiteral("d:\\erp\\/datos/07/mercaro.fdb");
        QTest::newRow("first entry used")
            << QStringList{QStringLiteral("/uno"), QStringLiteral("/dos")} << user
            << QStringLiteral("07") << QStringLiteral("/uno/datos/07/mercaro.fdb");
        QTest::newRow("company of blanks")
            << QStringList{QStringLiteral("/uno")} << user << QStringLiteral("  ")
            << QStringLiteral("/uno/datos/  /mercaro.fdb");
        QTest::newRow("user with a trailing blank")
            << QStringList{QStringLiteral("/uno")} << QStringLiteral("ana ") << QStringLiteral("07")
            << QStringLiteral("/uno/datos/07/mercaro.fdb");
        // With no server list file the combo is empty, so the path starts at /datos/.
        QTest::newRow("empty server list") << QStringList{} << user << QStringLiteral("07")
                                           << QStringLiteral("/datos/07/mercaro.fdb");
    }
    void valuesUsedAsTyped() {
        QFETCH(QStringList, servers);
        QFETCH(QString, user);
        QFETCH(QString, company);
        QFETCH(QString, database);
        // An empty row removes the server file rather than writing an empty one.
        if (servers.isEmpty())
            install_.removeFile(QStringLiteral("SERVIDORES.cfg"));
        else
            install_.setServers(servers);
        start();
        // value(0) returns an empty string for an empty list, matching the empty combo.
        QCOMPARE(facceso->Servidor->currentText(), servers.value(0));
        // A password with a blank shows it is passed as typed.
        fill(user, QStringLiteral("x y"), company);
        leave();
        // None of these paths exists, so every row gets one error; the checks are on what was
        // written to the parameters.
        QCOMPARE(dialogs_->texts(QStringLiteral("error")).size(), 1);
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("Database")), database);
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("User_Name")), user);
        QCOMPARE(fdm->Mercaro->Params.Value(QStringLiteral("password")), QStringLiteral("x y"));
        QCOMPARE(facceso->Panel5->text(), QStringLiteral("Conectando a la base de datos ") +
                                              company + QStringLiteral(" ..."));
        QVERIFY(facceso->Panel5->isVisible());
    }

    void commandLineDate_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << QStringLiteral("1/2/2020") << true;
        QTest::newRow("two-digit year") << QStringLiteral("1/2/20") << true;
        QTest::newRow("no such day") << QStringLiteral("31/2/2020") << false;
        QTest::newRow("not a date") << QStringLiteral("ayer") << false;
        QTest::newRow("ISO form") << QStringLiteral("2020-02-01") << false;
    }
    // The eleventh command-line value is read as a date at login. A valid one sets the date field
    // before the store date replaces it; an invalid one shows an error, keeps the panel up and the
    // buttons disabled, although the connection opens.
    void commandLineDate() {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        start();
        // Given after the form's first activation, so only the interactive login reads it.
        QStringList values;
        // Ten filler values put the date at ParamStr(11).
        for (int i = 1; i <= 10; ++i)
            values.append(QStringLiteral("v%1").arg(i));
        values.append(value);
        OverrideCommandLineValues(values);
        QCOMPARE(ParamStr(11), value);
        LoginWatch watch;
        fill(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QStringLiteral("01"));
        leave();
        QVERIFY(fdm->Mercaro->Connected());
        QVERIFY(facceso->EFecIni->isEnabled());
        if (valid) {
            QVERIFY(dialogs_->shown.isEmpty());
            // Today, then the command-line date (1/2/20 reads as 1 February 2020), then the store
            // date.
            QCOMPARE(watch.dates,
                     (QList<QDate>{QDate::currentDate(), QDate(2020, 2, 1), storeDate}));
            QCOMPARE(facceso->EFecIni->date(), storeDate);
            QVERIFY(!facceso->Panel5->isVisible());
            QVERIFY(facceso->SpeedButton1->isEnabled());
            QVERIFY(facceso->SpeedButton3->isEnabled());
        } else {
            QCOMPARE(dialogs_->texts(QStringLiteral("error")),
                     QStringList{QStringLiteral("Se presento el siguiente error: '") + value +
                                 QStringLiteral("' is not a valid date")});
            QCOMPARE(facceso->EFecIni->date(), QDate::currentDate());
            QVERIFY(facceso->Panel5->isVisible());
            QVERIFY(!facceso->SpeedButton1->isEnabled());
            QVERIFY(!facceso->SpeedButton3->isEnabled());
            // Every login of the run stops there.
            dialogs_->shown.clear();
            QTest::mouseClick(facceso->Cia, Qt::LeftButton);
            leave();
            // The override stays until cleanup, so the retry reads the same bad value and fails
            // again.
            QCOMPARE(dialogs_->texts(QStringLiteral("error")).size(), 1);
            QVERIFY(!facceso->SpeedButton1->isEnabled());
        }
    }
};

APPLICATION_TEST_MAIN(TestLogin)
#include "tst_login.moc"
