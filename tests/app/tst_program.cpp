// The real program as a caller runs it: values that look like toolkit options, no display,
// its ending by SIGTERM or SIGINT, and a limit on the size of the files it writes.

#include "support/errorlog.h"
#include "support/installation.h"
#include "support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The file-size limit of the program's run: above what the embedded engine's own files need,
// below the large photo.
constexpr rlim_t fileSizeLimit = 2 * 1024 * 1024;
const QByteArray largePhoto = "\xFF\xD8\xFF\xE0" + QByteArray(3 * 1024 * 1024, 'x');

// A server on loopback that takes connections and never answers: a connect to it blocks.
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; } // 0: not listening
    bool awaitConnection(int ms) const {
        pollfd pending{fd_, POLLIN, 0};
        return ::poll(&pending, 1, ms) == 1;
    }

private:
    int fd_;
    int port_ = 0;
};
} // namespace

class TestProgram : public QObject {
    Q_OBJECT
    TestInstallation install_;
    std::unique_ptr<testdb::TestDatabase> db_;

    // The test's environment without a runtime folder, as under cron: nothing may warn.
    static QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return env;
    }
    static void start(QProcess& program, const QStringList& values,
                      const QProcessEnvironment& env = environment()) {
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PROGRAM_PATH), values);
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    }
    // Waits until the condition holds, while the program runs.
    static bool await(QProcess& program, const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (program.state() != QProcess::Running || waited.elapsed() > 30000)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    static void send(const QProcess& program, int signal) {
        QVERIFY(::kill(pid_t(program.processId()), signal) == 0);
    }
    // The program ended by itself with this status, and said nothing.
    static void endedWith(QProcess& program, int status) {
        QVERIFY2(program.waitForFinished(10000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QByteArray said = program.readAllStandardError();
        // The test platform's own notice when a box is shown; a real display has none.
        said.replace("This plugin does not support propagateSizeHints()\n", "");
        QCOMPARE(said, QByteArray());
    }
    QString log() const {
        return QString::fromLatin1(
            ReadFileBytes(install_.folder() + QStringLiteral("/ERRORES.TXT")));
    }
    bool exported() const {
        return QFile::exists(install_.folder() + QStringLiteral("/IMAGENES/A-100-1.jpg"));
    }
    QStringList values(const QString& date = QString()) const {
        QStringList v{install_.folder(),    QStringLiteral("SYSDBA"), QStringLiteral("x"),
                      QStringLiteral("01"), QStringLiteral("5"),      QStringLiteral("6"),
                      QStringLiteral("7"),  QStringLiteral("8"),      QStringLiteral("9"),
                      QStringLiteral("1")};
        if (!date.isEmpty())
            v.append(date);
        return v;
    }

private slots:
    void initTestCase() {
        db_ = std::make_unique<testdb::TestDatabase>();
        QVERIFY2(db_->ok(), qPrintable(db_->errorText()));
        QVERIFY2(db_->runIsql(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n"
                                             "INSERT INTO FOTOS_ARTICULO VALUES ('A-100', 1, "
                                             "x'FFD8FFE0', 'frontal.jpg');\nCOMMIT;\n")
                                  .arg(db_->filePath())),
                 qPrintable(db_->errorText()));
        {
            // After A-100's photo in the export's order, a photo larger than a file may grow.
            TSQLConnection connection(nullptr);
            db_->configure(connection);
            testdb::insertPhoto(connection, QStringLiteral("A-200"), 1, largePhoto);
        }
        QDir().mkpath(install_.folder() + QStringLiteral("/datos/01"));
        QVERIFY(QFile::copy(db_->filePath(),
                            install_.folder() + QStringLiteral("/datos/01/mercaro.fdb")));
    }
    void init() {
        QDir(install_.folder() + QStringLiteral("/IMAGENES")).removeRecursively();
        QDir().mkpath(install_.folder() + QStringLiteral("/IMAGENES"));
        QFile::remove(install_.folder() + QStringLiteral("/ERRORES.TXT"));
    }

    // Whatever they look like, values 1 to 11 are the caller's data: the run uses them as
    // given (the log shows them where a login fails), and the toolkit takes none of them
    // ("-platform 01" would have it look for a platform named "01" and abort).
    void toolkitOptionsAreValues_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("logged"); // empty: the export ran
        QStringList v = values();
        v[2] = QStringLiteral("-platform");
        v[4] = QStringLiteral("-display");
        v[5] = QStringLiteral(":0");
        v[6] = QStringLiteral("-reverse");
        v[7] = QStringLiteral("-style");
        v[8] = QStringLiteral("--help");
        v[9] = QStringLiteral("-qwindowgeometry");
        QTest::newRow("password and fillers") << v << QString();
        v = values();
        v[0] = QStringLiteral("-display");
        QTest::newRow("server entry") << v << QStringLiteral("-display/datos/01/mercaro.fdb");
        v = values();
        v[3] = QStringLiteral("-reverse");
        QTest::newRow("company") << v << QStringLiteral("/datos/-reverse/mercaro.fdb");
        v = values(QStringLiteral("--help"));
        v[9] = QStringLiteral("-style");
        QTest::newRow("switch and date") << v << QStringLiteral("'--help' is not a valid date");
    }
    void toolkitOptionsAreValues() {
        QFETCH(QStringList, values);
        QFETCH(QString, logged);
        QProcess program;
        start(program, values);
        if (logged.isEmpty())
            QVERIFY2(await(program, [&] { return exported(); }), "no export");
        else
            QVERIFY2(await(program, [&] { return log().contains(logged); }), qPrintable(log()));
        send(program, SIGTERM);
        endedWith(program, 0);
    }

    // Unattended in the export window, or at an error box after a failed login, a signal
    // ends the program as closing its window does.
    void signalEndsTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("loginFails");
        QTest::newRow("SIGTERM, export window") << SIGTERM << false;
        QTest::newRow("SIGINT, export window") << SIGINT << false;
        QTest::newRow("SIGTERM, error box") << SIGTERM << true;
    }
    void signalEndsTheProgram() {
        QFETCH(int, signal);
        QFETCH(bool, loginFails);
        QStringList v = values();
        if (loginFails)
            v[3] = QStringLiteral("99");
        QProcess program;
        start(program, v);
        QVERIFY(await(program, [&] { return loginFails ? !log().isEmpty() : exported(); }));
        send(program, signal);
        endedWith(program, 0);
    }

    // A connect that blocks holds the first signal's ending up; a second one ends the
    // process at once with 128 + its number. The "server" accepts and never answers.
    void secondSignalEndsABlockedConnect_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void secondSignalEndsABlockedConnect() {
        QFETCH(int, signal);
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        QStringList v = values();
        v[0] = QStringLiteral("127.0.0.1/%1:/nowhere").arg(silent.port());
        QProcess program;
        start(program, v);
        QVERIFY2(silent.awaitConnection(30000), "the program did not connect");
        send(program, signal);
        QVERIFY(!program.waitForFinished(500));
        send(program, signal);
        endedWith(program, 128 + signal);
    }

    // A file that may not grow further is a write error like a full disk: reported, the
    // earlier file kept as it was, no temporary file left, and the program goes on.
    void fileSizeLimitIsAWriteError() {
        const QString images = install_.folder() + QStringLiteral("/IMAGENES/");
        const QByteArray earlier = "earlier photo, kept as it was";
        {
            QFile file(images + QStringLiteral("A-200-1.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        QProcessEnvironment env = environment();
        // The engine's lock files are made to size under the limit too.
        QTemporaryDir lock;
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lock.path());
        QProcess program;
        program.setChildProcessModifier([] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        start(program, values(), env);
        const QString refused =
            QStringLiteral("Cannot write file \"%1A-200-1.jpg\". File too large").arg(images);
        QVERIFY2(await(program, [&] { return log().contains(refused); }), qPrintable(log()));
        QCOMPARE(log().count(QStringLiteral("\r\n")), 1);
        QCOMPARE(ReadFileBytes(images + QStringLiteral("A-200-1.jpg")), earlier);
        QCOMPARE(QDir(images).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("A-100-1.jpg"), QStringLiteral("A-200-1.jpg")}));
        send(program, SIGTERM);
        endedWith(program, 0);
    }

    // Without a display: one line that says what to do, status 1, no box and no abort.
    void noDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::newRow("none set") << QString();
        QTest::newRow("one that does not answer") << QStringLiteral(":5999");
    }
    void noDisplay() {
        QFETCH(QString, display);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), display);
        QProcess program;
        start(program, values(), env);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(said.count(u'\n'), 1);
        QVERIFY2(said.endsWith(u'\n'), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("necesita una pantalla gráfica")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("xvfb-run")), qPrintable(said));
        QVERIFY(!exported());
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
