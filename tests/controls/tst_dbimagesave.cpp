// The image control's save against real failures: a disk that fills up, a write beyond the
// file size limit, a name that cannot take the finished file, and an earlier file or folder
// that the user may not write. An earlier file of the name must come through byte for byte,
// and nothing else may be left in the folder.

#include "support/appmain.h"
#include "support/errorlog.h"
#include "support/testdb.h"

#include "platform/base/exceptions.h"
#include "platform/controls/dbimage.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/provider.h"
#include "platform/data/sqldataset.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testdb;

namespace {
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The text a save error carries for the final path and the system's reason.
QString saveError(const char* verb, const QString& path, int error) {
    return QStringLiteral("Cannot %1 file \"%2\". %3")
        .arg(QLatin1String(verb), path, qt_error_string(error));
}
} // namespace

class TestDBImageSave : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db_;
    TSQLConnection connection_{nullptr};
    QObject owner_;
    TClientDataSet* client_ = nullptr;
    TEDBImage image_;
    QByteArray photo_;
    QTemporaryDir dir_;

    // Runs the save and hands back its error text; empty when it succeeded.
    QString save(const QString& path) {
        try {
            image_.SaveToFile(QFile::encodeName(path));
        } catch (const EFCreateError& e) {
            return e.Message();
        }
        return QString();
    }

    // The same save in a child process that runs as the given user with no other group.
    // dropped turns false, with the reason, when the child could not become that user.
    QString saveInChild(const QString& path, uid_t user, gid_t group, bool& dropped) {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0)
            return qt_error_string(errno);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            QByteArray answer = "saved:";
            if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                answer = "not dropped:" + qt_error_string(errno).toUtf8();
            else
                answer += save(path).toUtf8();
            [[maybe_unused]] const auto written = ::write(channel[1], answer.data(), answer.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        QByteArray answer;
        char buffer[512];
        pollfd ready{channel[0], POLLIN, 0};
        while (::poll(&ready, 1, 30000) == 1) {
            const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
        ::close(channel[0]);
        if (child > 0) {
            ::kill(child, SIGKILL); // only matters if it hangs
            ::waitpid(child, nullptr, 0);
        }
        if (answer.startsWith("saved:"))
            return QString::fromUtf8(answer.mid(6));
        dropped = false;
        return answer.startsWith("not dropped:") ? QString::fromUtf8(answer.mid(12))
                                                 : QStringLiteral("the child gave no answer");
    }

private slots:
    void initTestCase() {
        db_ = std::make_unique<TestDatabase>();
        QVERIFY2(db_->ok(), qPrintable(db_->errorText()));
        db_->configure(connection_);
        // Larger than every limit below, so the write fails part way through.
        for (int i = 0; photo_.size() < 200 * 1024; ++i)
            photo_.append(char(i * 7));
        insertPhoto(connection_, QStringLiteral("A-100"), 1, photo_);
        addCommandTextProvider(&owner_, &connection_);
        client_ =
            addCommandTextClient(&owner_, QStringLiteral("SELECT FTAR_IMAGEN FROM FOTOS_ARTICULO"));
        auto* source = new TDataSource(&owner_);
        source->SetDataSet(client_);
        image_.SetDataField(QStringLiteral("FTAR_IMAGEN"));
        image_.SetDataSource(source);
        client_->Open();
        // The rows stay in memory; no database file is written while a limit below holds.
        connection_.Close();
        QVERIFY(dir_.isValid());
    }

    void failedWriteKeepsTheEarlierFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("earlier"); // null: no earlier file
        for (const char* how : {"small filesystem", "file size limit"}) {
            QTest::addRow("%s, earlier file", how)
                << QString::fromLatin1(how) << QByteArray("earlier photo, kept as it was");
            QTest::addRow("%s, no earlier file", how) << QString::fromLatin1(how) << QByteArray();
        }
    }
    void failedWriteKeepsTheEarlierFile() {
        QFETCH(QString, how);
        QFETCH(QByteArray, earlier);
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        int expected = 0;
        const QByteArray mountPoint = QFile::encodeName(folder);
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        if (how == QLatin1String("small filesystem")) {
            mounted = ::mount("tmpfs", mountPoint.constData(), "tmpfs",
                              MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") == 0;
            if (!mounted)
                QSKIP("mounting a small filesystem needs root");
            expected = ENOSPC;
        }
        const QString path = folder + QStringLiteral("/A-100-1.jpg");
        if (!earlier.isNull())
            writeAll(path, earlier);

        QString error;
        if (how == QLatin1String("file size limit")) {
            rlimit old{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            small.rlim_cur = 32 * 1024;
            const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            error = save(path);
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
            expected = EFBIG;
        } else {
            error = save(path);
        }

        QCOMPARE(error, saveError("write", path, expected));
        if (earlier.isNull()) {
            QVERIFY(entries(folder).isEmpty());
        } else {
            QCOMPARE(entries(folder), QStringList{QStringLiteral("A-100-1.jpg")});
            QCOMPARE(ReadFileBytes(path), earlier);
        }
    }

    // An earlier file is replaced by the new bytes but keeps its permissions and owner.
    void replacedFileKeepsModeAndOwner_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner"); // owned by another user (root only)
        QTest::newRow("0640") << 0640 << false;
        QTest::newRow("0444, read-only") << 0444 << false;
        QTest::newRow("0604, another owner") << 0604 << true;
    }
    void replacedFileKeepsModeAndOwner() {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        if (otherOwner && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        if (!(mode & 0200) && ::geteuid() != 0)
            QSKIP("only root writes over a read-only file (earlierFileAsAnotherUser)");
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/A-100-1.jpg");
        writeAll(path, "earlier");
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
        const uid_t owner = otherOwner ? 65534 : ::geteuid();
        if (otherOwner)
            QCOMPARE(::chown(name.constData(), owner, owner), 0);

        QCOMPARE(save(path), QString());
        QCOMPARE(ReadFileBytes(path), photo_);
        struct stat after {};
        QCOMPARE(::stat(name.constData(), &after), 0);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("A-100-1.jpg")});
    }

    // Run as a user other than root, as people run the export: whether the earlier file may
    // be written decides, not whether the folder may. A writable file is replaced through a
    // temporary file where the folder takes one, in place where it does not; a link at the
    // name is replaced where the folder allows it and never followed.
    void earlierFileAsAnotherUser_data() {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("replaced");
        const struct {
            const char* earlier;
            bool replacedInWritableFolder;
            bool replacedInLockedFolder;
        } rows[] = {{"read-only file", false, false},
                    {"another user's file", false, false},
                    {"writable file", true, true},
                    {"link to a writable file", true, false}};
        for (const auto& row : rows) {
            QTest::addRow("%s, folder writable", row.earlier)
                << QString::fromLatin1(row.earlier) << true << row.replacedInWritableFolder;
            QTest::addRow("%s, folder not writable", row.earlier)
                << QString::fromLatin1(row.earlier) << false << row.replacedInLockedFolder;
        }
    }
    void earlierFileAsAnotherUser() {
        QFETCH(QString, earlier);
        QFETCH(bool, folderWritable);
        QFETCH(bool, replaced);
        const bool root = ::geteuid() == 0;
        // Root runs the save in a child that has become "nobody".
        uid_t user = ::geteuid();
        gid_t group = ::getegid();
        if (root) {
            const passwd* nobody = ::getpwnam("nobody");
            user = nobody ? nobody->pw_uid : 65534;
            group = nobody ? nobody->pw_gid : 65534;
        }
        const bool otherOwner = earlier == QLatin1String("another user's file");
        if (otherOwner && !root)
            QSKIP("a file of another user can only be made by root");

        // The temporary folder is root's alone; the user must reach inside.
        QCOMPARE(::chmod(QFile::encodeName(dir_.path()).constData(), 0711), 0);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString folder = dir_.filePath(tag);
        const QString path = folder + QStringLiteral("/A-100-1.jpg");
        const QString target = dir_.filePath(tag + QStringLiteral(" target"));
        const QByteArray folderName = QFile::encodeName(folder);
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray before = "earlier photo, kept as it was";
        const bool link = earlier.startsWith(QLatin1String("link"));
        if (link) {
            writeAll(target, before);
            QCOMPARE(::chown(QFile::encodeName(target).constData(), user, group), 0);
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0666), 0);
            QVERIFY(QFile::link(target, path));
        } else {
            writeAll(path, before);
            QCOMPARE(::chown(name.constData(), otherOwner ? 0 : user, otherOwner ? 0 : group), 0);
            const mode_t mode = earlier == QLatin1String("read-only file") ? 0444 : 0644;
            QCOMPARE(::chmod(name.constData(), mode), 0);
        }
        struct stat was {};
        QCOMPARE(::lstat(name.constData(), &was), 0);
        // Not writable: root's folder for the child, a folder without write permission for
        // its owner otherwise.
        QCOMPARE(::chown(folderName.constData(), folderWritable || !root ? user : 0, group), 0);
        QCOMPARE(::chmod(folderName.constData(), folderWritable || root ? 0755 : 0555), 0);
        const auto unlock = qScopeGuard([&] { ::chmod(folderName.constData(), 0755); });

        QString error;
        if (root) {
            bool dropped = true;
            error = saveInChild(path, user, group, dropped);
            if (!dropped)
                QSKIP(qPrintable(QStringLiteral("could not become another user: ") + error));
        } else {
            error = save(path);
        }

        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        if (replaced) {
            QCOMPARE(error, QString());
            QVERIFY(S_ISREG(after.st_mode));
            QCOMPARE(ReadFileBytes(path), photo_);
            // In place exactly when the folder takes no new file.
            QCOMPARE(after.st_ino == was.st_ino, !folderWritable);
        } else {
            QCOMPARE(error, saveError("create", path, EACCES));
            QCOMPARE(after.st_ino, was.st_ino);
            if (!link)
                QCOMPARE(ReadFileBytes(path), before);
        }
        if (link)
            QCOMPARE(ReadFileBytes(target), before);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("A-100-1.jpg")});
    }

    void nameThatCannotTakeTheFile() {
        // A folder under the final name: the photo is written whole, the rename refuses.
        const QString folder = dir_.filePath(QStringLiteral("rename"));
        const QString path = folder + QStringLiteral("/A-100-1.jpg");
        QVERIFY(QDir().mkpath(path));
        writeAll(path + QStringLiteral("/inside"), "kept");
        QCOMPARE(save(path), saveError("create", path, EISDIR));
        QCOMPARE(entries(folder), QStringList{QStringLiteral("A-100-1.jpg")});
        QCOMPARE(entries(path), QStringList{QStringLiteral("inside")});

        // Once the name is free the same save goes through.
        QVERIFY(QDir(path).removeRecursively());
        QCOMPARE(save(path), QString());
        QCOMPARE(ReadFileBytes(path), photo_);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("A-100-1.jpg")});
    }
};

APPLICATION_TEST_MAIN(TestDBImageSave)
#include "tst_dbimagesave.moc"
