// The real program as a caller runs it: values that look like toolkit options, no display,
// its ending by SIGTERM, SIGINT or SIGHUP with a status that says whether the run failed,
// and a limit on the size of the files it writes.

#include "support/errorlog.h"
#include "support/installation.h"
#include "support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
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

// Child processes see `folder` as a file system of one page, private to them: a disk that is
// full once the first small file is in. Mounting needs root (and a system that lets it mount);
// a child that cannot ends at once with this status.
constexpr int cannotMount = 77;
void startOnAFullDisk(QProcess& process, const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    process.setChildProcessModifier([path] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=4k") != 0)
            ::_exit(cannotMount);
    });
}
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
            // After A-100's photo in the export's order, a photo larger than a file may grow
            // and than a full disk can take.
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
    // given (the log shows them where a login fails, and the status says it failed), and the
    // toolkit takes none of them ("-platform 01" would have it look for a platform named "01"
    // and abort).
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
        endedWith(program, logged.isEmpty() ? 0 : 1);
    }

    // Unattended, a signal ends the program as closing its window does, in the export window
    // or at an error box; a scheduler that cannot see the screen tells a failed run by its
    // status, 1 once any error was reported, and finds the error in the log.
    void signalEndsTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("logged"); // empty: a good run, which exports
        QTest::addColumn<int>("status");
        const QString one = QStringLiteral("01");
        QTest::newRow("SIGTERM, good run")
            << SIGTERM << one << QString() << false << QString() << 0;
        QTest::newRow("SIGINT, good run") << SIGINT << one << QString() << false << QString() << 0;
        QTest::newRow("SIGHUP, good run") << SIGHUP << one << QString() << false << QString() << 0;
        QTest::newRow("SIGTERM, failed login")
            << SIGTERM << QStringLiteral("99") << QString() << false
            << QStringLiteral("/datos/99/mercaro.fdb") << 1;
        QTest::newRow("SIGINT, failed login")
            << SIGINT << QStringLiteral("99") << QString() << false
            << QStringLiteral("/datos/99/mercaro.fdb") << 1;
        QTest::newRow("SIGTERM, refused date")
            << SIGTERM << one << QStringLiteral("31/02/2025") << false
            << QStringLiteral("'31/02/2025' is not a valid date") << 1;
        QTest::newRow("SIGTERM, full disk")
            << SIGTERM << one << QString() << true << QStringLiteral("Cannot write file") << 1;
    }
    void signalEndsTheProgram() {
        QFETCH(int, signal);
        QFETCH(QString, company);
        QFETCH(QString, date);
        QFETCH(bool, fullDisk);
        QFETCH(QString, logged);
        QFETCH(int, status);
        const QString imagenes = install_.folder() + QStringLiteral("/IMAGENES");
        if (fullDisk) {
            QProcess probe;
            startOnAFullDisk(probe, imagenes);
            probe.start(QStringLiteral("/bin/true"));
            QVERIFY(probe.waitForFinished(10000));
            if (probe.exitCode() == cannotMount)
                QSKIP("a full disk is a small tmpfs, and this test may not mount one here");
        }
        QStringList v = values(date);
        v[3] = company;
        QProcess program;
        if (fullDisk)
            startOnAFullDisk(program, imagenes);
        start(program, v);
        if (logged.isEmpty())
            QVERIFY2(await(program, [&] { return exported(); }), qPrintable(log()));
        else
            QVERIFY2(await(program, [&] { return log().contains(logged); }), qPrintable(log()));
        send(program, signal);
        endedWith(program, status);
        if (fullDisk) // it was the disk's own refusal
            QVERIFY2(log().contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(log()));
    }

    // Started to outlive its terminal (nohup), it keeps running on a hang-up.
    void ignoredHangUpStaysIgnored() {
        QProcess program;
        program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        start(program, values());
        QVERIFY2(await(program, [&] { return exported(); }), "no export");
        send(program, SIGHUP);
        QVERIFY(!program.waitForFinished(500));
        send(program, SIGTERM);
        endedWith(program, 0);
    }

    // A connect that blocks holds the first signal's ending up; a second one ends the
    // process at once with 128 + its number. A repeated hang-up is no second signal: a closed
    // terminal sends two. The "server" accepts and never answers.
    void secondSignalEndsABlockedConnect_data() {
        QTest::addColumn<QList<int>>("held"); // each leaves the ending waiting
        QTest::addColumn<int>("signal");      // then this one ends it at once
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << SIGTERM;
        QTest::newRow("SIGINT") << QList<int>{SIGINT} << SIGINT;
        QTest::newRow("SIGHUP twice, then SIGTERM") << QList<int>{SIGHUP, SIGHUP} << SIGTERM;
    }
    void secondSignalEndsABlockedConnect() {
        QFETCH(QList<int>, held);
        QFETCH(int, signal);
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        QStringList v = values();
        v[0] = QStringLiteral("127.0.0.1/%1:/nowhere").arg(silent.port());
        QProcess program;
        start(program, v);
        QVERIFY2(silent.awaitConnection(30000), "the program did not connect");
        for (int first : std::as_const(held)) {
            send(program, first);
            QVERIFY(!program.waitForFinished(500));
        }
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
        endedWith(program, 1);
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
