#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A port on 127.0.0.1 that nothing listens on (the kernel picks it), or 0; with
// connect, whether something listens on port.
quint16 localPort(quint16 port = 0, bool connectTo = false) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    quint16 result = 0;
    const auto a = reinterpret_cast<sockaddr*>(&address);
    if (connectTo)
        result = ::connect(fd, a, length) == 0 ? port : 0;
    else if (bind(fd, a, length) == 0 && getsockname(fd, a, &length) == 0)
        result = ntohs(address.sin_port);
    ::close(fd);
    return result;
}

QStringList lines(const QString& text) {
    QStringList l = text.split(u'\n');
    if (!l.isEmpty() && l.back().isEmpty()) l.removeLast();
    return l;
}

// A throwaway SSH server on 127.0.0.1 with its own host key, client key and
// configuration, run in the foreground as the test's child and stopped with the test.
class SshServer {
public:
    SshServer() = default;
    ~SshServer() {
        if (sshd_.state() != QProcess::NotRunning) {
            sshd_.terminate();
            if (!sshd_.waitForFinished(5000)) sshd_.kill();
        }
    }
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Empty when the server runs; else why it cannot.
    QString start() {
        const QString sshd = QStringLiteral("/usr/sbin/sshd");
        if (!QFile::exists(sshd)) return QStringLiteral("no /usr/sbin/sshd (openssh-server)");
        if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty())
            return QStringLiteral("no ssh (openssh-client)");
        for (const char* key : {"hostkey", "key"}) {
            if (QProcess::execute(QStringLiteral("ssh-keygen"),
                                  {"-q", "-t", "ed25519", "-N", "", "-f",
                                   dir_.filePath(QLatin1String(key))}) != 0)
                return QStringLiteral("ssh-keygen failed");
        }
        QFile::copy(dir_.filePath("key.pub"), dir_.filePath("authorized_keys"));
        // The server's privilege separation folder; only root can make it.
        QDir().mkpath(QStringLiteral("/run/sshd"));
        port_ = localPort();
        if (!port_) return QStringLiteral("no free port");
        const QByteArray config =
            QStringLiteral("Port %1\nListenAddress 127.0.0.1\n"
                           "HostKey %2\nAuthorizedKeysFile %3\n"
                           "PidFile %4\nUsePAM no\nStrictModes no\n"
                           "PermitRootLogin prohibit-password\n"
                           "PasswordAuthentication no\nLogLevel ERROR\n")
                .arg(port_)
                .arg(dir_.filePath("hostkey"), dir_.filePath("authorized_keys"),
                     dir_.filePath("sshd.pid"))
                .toUtf8();
        QFile f(dir_.filePath("sshd_config"));
        if (!f.open(QIODevice::WriteOnly) || f.write(config) != config.size())
            return QStringLiteral("cannot write the configuration");
        f.close();
        sshd_.setProcessChannelMode(QProcess::MergedChannels);
        sshd_.start(sshd, {"-D", "-e", "-f", dir_.filePath("sshd_config")});
        if (!sshd_.waitForStarted()) return QStringLiteral("sshd did not start");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (localPort(port_, true)) {
                // A login that works is what the tests need, not just a port.
                QProcess ssh;
                QStringList args = sshWords().mid(1);
                args << "-T"
                     << "-o"
                     << "BatchMode=yes"
                     << "root@127.0.0.1"
                     << "true";
                ssh.start(QStringLiteral("ssh"), args);
                if (ssh.waitForFinished(10000) && ssh.exitCode() == 0) return {};
                return QStringLiteral("no login: ") +
                       QString::fromLocal8Bit(ssh.readAllStandardError() + sshd_.readAll());
            }
            if (sshd_.state() == QProcess::NotRunning) break;
            QTest::qWait(100);
        }
        return QStringLiteral("sshd does not listen: ") + QString::fromLocal8Bit(sshd_.readAll());
    }

    // The ssh command with its options, as --ssh takes it.
    QStringList sshWords() const {
        return {"ssh",
                "-F",
                "/dev/null",
                "-p",
                QString::number(port_),
                "-i",
                dir_.filePath("key"),
                "-o",
                "StrictHostKeyChecking=no",
                "-o",
                "UserKnownHostsFile=/dev/null",
                "-o",
                "LogLevel=ERROR"};
    }
    QString sshOption() const { return QStringLiteral("--ssh=") + sshWords().join(u' '); }
    quint16 port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess sshd_;
    quint16 port_ = 0;
};

// The verdict of a far side says what the contents were compared by; the rest of the
// lines are a local run's.
QStringList withoutDigestNote(QStringList lines) {
    const QString note = QStringLiteral(" (contents compared by XXH128 digests)");
    if (!lines.isEmpty() && lines.back().startsWith(QStringLiteral("Result: ")) &&
        lines.back().contains(note))
        lines.back().remove(note);
    else
        lines << QStringLiteral("no digest in the verdict");
    return lines;
}

// The processes whose parent is pid.
QList<pid_t> childrenOf(pid_t pid) {
    QList<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...: comm may hold blanks and parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid) children << entry.toInt();
    }
    return children;
}

} // namespace

class TestFar : public QObject {
    Q_OBJECT
    SshServer server_;
    QTemporaryDir config_;
    QString farPairview_; // the far program as the far shell reads it

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }
    void start(QProcess& process, QStringList args, const QString& workFolder) {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(workFolder);
        process.start(QStringLiteral(PAIRVIEW_BINARY), args);
        QVERIFY2(process.waitForStarted(), "pairview did not start");
    }
    // A check with the test's server and far program unless the arguments name their own.
    Outcome check(QStringList args, const QString& workFolder) {
        if (!args.join(u' ').contains(QStringLiteral("--ssh="))) args.prepend(server_.sshOption());
        if (!args.join(u' ').contains(QStringLiteral("--remote-pairview=")))
            args.prepend(QStringLiteral("--remote-pairview=") + farPairview_);
        args.prepend(QStringLiteral("--check"));
        QProcess process;
        start(process, args, workFolder);
        return finish(process);
    }
    // The far folder's operand.
    static QString far(const QString& path) { return QStringLiteral("root@127.0.0.1:") + path; }

private Q_SLOTS:
    void initTestCase() {
        if (const QString why = server_.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no SSH server on 127.0.0.1: ") + why));
        // The far shell gets none of the test's environment: the sanitizer's leak report
        // is turned off on its command line.
        farPairview_ = QStringLiteral("ASAN_OPTIONS=detect_leaks=0 ") + PAIRVIEW_BINARY;
    }

    // The far side gives the verdict, findings and status of the same folders side by side;
    // only the far side's own line tells them apart.
    void sameAsLocal_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("identical")
            << QStringList{"a/x=1", "b/x=1", "a/s/t/y=22", "b/s/t/y=22", "a/e/", "b/e/"}
            << QStringList{};
        QTest::newRow("each kind of finding")
            << QStringList{"a/same=abc", "b/same=abd", "a/size=1", "b/size=12", "a/only1=x",
                           "b/only2/",   "a/kind=x",   "b/kind/",  "a/X.txt=1", "b/x.TXT=1"}
            << QStringList{};
        QTest::newRow("filter and hidden switch travel")
            << QStringList{"a/k.txt=1", "b/k.txt=1", "a/n.bak=1",
                           "b/n.bak=2", "b/.h=1",    "b/old.bak/z=1"}
            << QStringList{"--exclude=.bak", "--skip-hidden"};
        // The far program says how it read its files: here the same as this side would.
        QTest::newRow("from the disk")
            << QStringList{"a/x=1", "b/x=1", "a/s/y=22", "b/s/y=23"} << QStringList{"--from-disk"};
        // The far manifest records the fields a manifest can hold: times written apart differ.
        QTest::newRow("fields travel") << QStringList{"a/x=1", "b/x=1", "a/s/y=22", "b/s/y=22"}
                                       << QStringList{"--compare=mode,owner,mtime,links"};
        // A far program that writes its entries in another order (by their bytes, which puts
        // "a b" and "a.c" between "a" and what it holds): sorted here, the same run.
        QTest::newRow("another order")
            << QStringList{"a/k/x=1", "b/k/x=1",   "a/k b/y=1", "b/k b/y=2", "a/k.c=1",
                           "b/k.c=1", "a/k/z/w=1", "b/k/z/w=1", "a/K=1",     "b/k/K=1"}
            << QStringList{"--remote-pairview=f() { " + farPairview_ +
                           " \"$@\" | awk 'NR <= 8 { print; next } /^\\./ { print | \"LC_ALL=C "
                           "sort\"; next } { t = t $0 \"\\n\" } END { close(\"LC_ALL=C sort\"); "
                           "printf \"%s\", t }'; }; f"};
    }
    void sameAsLocal() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, options);
        Fixture root;
        createFiles(root, files);
        const QString b = root.path("b");
        const Outcome local = check(options + QStringList{"a", b}, root.path());
        Outcome remote = check(options + QStringList{"a", far(b)}, root.path());
        QCOMPARE(remote.err, local.err);
        QCOMPARE(remote.status, local.status);
        QStringList remoteLines = lines(remote.out.replace(far(b), b));
        const QStringList described = remoteLines.filter(QRegularExpression("^Folder 2 is "));
        QCOMPARE(described,
                 QStringList{
                     QStringLiteral("Folder 2 is the folder '%1' on 127.0.0.1, through ssh, XXH128")
                         .arg(b)});
        remoteLines.removeAll(described.front());
        QCOMPARE(withoutDigestNote(remoteLines), lines(local.out));
    }

    // Trouble is an error with its own text and status 2, never a verdict.
    void trouble_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err"); // a regular expression
        const QString pv = farPairview_;
        QTest::newRow("refused")
            << QStringList{"--ssh=ssh -F /dev/null -p 1 -o LogLevel=ERROR", "a", far("b")}
            << "^pairview: ssh: connect to host 127.0.0.1 port 1: Connection refused.\n$";
        QTest::newRow("no far program")
            << QStringList{"--remote-pairview=/nowhere/pairview", "a", far("b")}
            << "^pairview: pairview was not found on 127.0.0.1; name it with --remote-pairview.\n$";
        QStringList strict = server_.sshWords();
        strict.replaceInStrings("StrictHostKeyChecking=no", "StrictHostKeyChecking=yes");
        QTest::newRow("host key not known")
            << QStringList{"--ssh=" + strict.join(u' '), "a", far("b")}
            << "^pairview: [\\s\\S]*Host key verification failed. To accept the key of 127.0.0.1, "
               "run 'ssh root@127.0.0.1' once in a terminal.\n$";
        QTest::newRow("cut off") << QStringList{"--remote-pairview=f() { " + pv +
                                                    " \"$@\" | head -c 150; }; f",
                                                "a", far("b")}
                                 << "^pairview: .*\n$";
        QTest::newRow("garbled") << QStringList{"--remote-pairview=f() { " + pv +
                                                    " \"$@\" | sed s/size=/size=x/; }; f",
                                                "a", far("b")}
                                 << "^pairview: .*\n$";
        QTest::newRow("other version")
            << QStringList{"--remote-pairview=echo PAIRVIEW-MANIFEST 9;", "a", far("b")}
            << "^pairview: The pairview on 127.0.0.1 writes another manifest version "
               "\\(PAIRVIEW-MANIFEST 9\\); this one reads PAIRVIEW-MANIFEST 1.\n$";
    }
    void trouble() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=1"});
        for (QString& arg : args)
            if (arg.startsWith(far(QString())))
                arg = far(root.path(arg.mid(far(QString()).size())));
        const Outcome o = check(args, root.path());
        QVERIFY2(QRegularExpression(err).match(o.err).hasMatch(), qPrintable(o.err));
        QCOMPARE(o.status, 2);
        QVERIFY(!o.out.contains(QStringLiteral("Result:")));
    }

    // A far folder that does not exist reads as a local one would, with the machine it is
    // missing on; a name that a shell
    // would run reaches the far program as one name, and nothing runs.
    void farPathsAsTyped() {
        Fixture root;
        const QString hostile =
            QStringLiteral("b $(touch marker) `touch marker`; touch marker\n'q\"");
        createFiles(root, {"a/x=1", hostile + "/x=1"});
        const Outcome local = check({"a", root.path("nowhere")}, root.path());
        const Outcome remote = check({"a", far(root.path("nowhere"))}, root.path());
        QCOMPARE(local.status, 2);
        QCOMPARE(remote.status, 2);
        QCOMPARE(remote.err, QString(local.err).replace(QStringLiteral("exist."),
                                                        QStringLiteral("exist on 127.0.0.1.")));
        // The far shell starts where the marker would land.
        const Outcome o = check(
            {"--remote-pairview=cd " + root.path() + " && " + farPairview_, "a", far(hostile)},
            root.path());
        QCOMPARE(o.err, QString());
        QCOMPARE(o.status, 0);
        QVERIFY(!QFile::exists(root.path("marker")));
    }

    // A far program that cannot read what it is asked for says so, and the run says it as
    // of a folder here: once for the field, with the far system's reason, never "none". As
    // an ordinary user it cannot read the attributes of a folder it cannot list.
    void whatTheFarSideCannotRead() {
        if (geteuid() != 0) QSKIP("running the far program as an ordinary user needs root");
        Fixture root;
        createFiles(root, {"a/x=1", "a/s/y=2", "b/x=1", "b/s/y=2"});
        for (const char* folder : {"", "a", "b"})
            QCOMPARE(chmod(root.bytes(folder).constData(), 0755), 0);
        for (const char* folder : {"a/s", "b/s"})
            if (setxattr(root.bytes(folder).constData(), "user.k", "v", 1, 0) != 0)
                QSKIP("no extended attributes here");
        const QStringList asNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
        if (QProcess::execute(QStringLiteral("setpriv"),
                              asNobody + QStringList{"test", "-x", PAIRVIEW_BINARY}) != 0)
            QSKIP("an ordinary user cannot run the program from this checkout");
        QCOMPARE(chmod(root.bytes("b/s").constData(), 0311), 0);
        const Outcome o = check({"--compare=xattrs",
                                 "--remote-pairview=ASAN_OPTIONS=detect_leaks=0 setpriv " +
                                     asNobody.join(u' ') + ' ' + PAIRVIEW_BINARY,
                                 "a", far(root.path("b"))},
                                root.path());
        chmod(root.bytes("b/s").constData(), 0755);
        QVERIFY2(o.err.startsWith(QStringLiteral("pairview: Comparison incomplete: Folder 2 "
                                                 "cannot give all its extended attributes")),
                 qPrintable(o.err));
        const QStringList said = lines(o.out).filter(QStringLiteral("cannot give"));
        QCOMPARE(said, QStringList{"Folder 2 cannot give all its extended attributes (first 's': "
                                   "Permission denied): they were not compared there"});
        QVERIFY2(lines(o.out).back().startsWith(QStringLiteral("Result: INCOMPLETE")),
                 qPrintable(o.out));
    }

    // A login script's banner before the manifest does no harm.
    void banner() {
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=1"});
        const Outcome o =
            check({"--remote-pairview=echo Welcome to the far side; echo; " + farPairview_, "a",
                   far(root.path("b"))},
                  root.path());
        QCOMPARE(o.err, QString());
        QCOMPARE(o.status, 0);
    }

    // Both sides far: the same findings as two local folders.
    void bothFar() {
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=2"});
        const QString a = root.path("a"), b = root.path("b");
        const Outcome local = check({a, b}, root.path());
        Outcome remote = check({far(a), far(b)}, root.path());
        QCOMPARE(remote.status, 1);
        QStringList remoteLines = lines(remote.out.replace(far(a), a).replace(far(b), b));
        QCOMPARE(remoteLines.filter(QRegularExpression("^Folder [12] is the folder ")).size(), 2);
        remoteLines.removeIf([](const QString& l) {
            return l.startsWith("Folder 1 is the folder") || l.startsWith("Folder 2 is the folder");
        });
        QCOMPARE(withoutDigestNote(remoteLines), lines(local.out));
    }

    // Ctrl+C stops the ssh child at once and leaves no process behind.
    void interrupt() {
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=1"});
        QProcess process;
        start(process,
              {"--check", server_.sshOption(),
               "--remote-pairview=echo $$ >" + root.path("far.pid") + "; exec sleep 60;", "a",
               far(root.path("b"))},
              root.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root.path("far.pid")), 20000);
        const QList<pid_t> children = childrenOf(pid_t(process.processId()));
        QCOMPARE(children.size(), 1); // ssh
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        const Outcome o = finish(process);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(o.status, 130);
        QCOMPARE(lines(o.out).back(), "Compare prosess was aborted");
        QCOMPARE(o.err, QString());
        QCOMPARE(::kill(children.front(), 0), -1);
        // The far shell's sleep is the test's own: it is not left running.
        QFile pid(root.path("far.pid"));
        if (pid.open(QIODevice::ReadOnly)) ::kill(pid.readAll().trimmed().toInt(), SIGKILL);
    }
};

QTEST_GUILESS_MAIN(TestFar)
#include "test_far.moc"
