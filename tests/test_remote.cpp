/*
 * Checks how a far folder is reached over ssh: splitting the operand, building the command words,
 * and reading the manifest that the far program prints. Stub scripts written to a temporary folder
 * take the place of ssh, so the far command line goes through a real shell without a network. The
 * streaming tests parse an operand, turn it into a command and hand that to a FarStream, which
 * passes on what follows the greeting. Scripts, marker and pid file share one folder for the whole
 * run, so the scripts must be written before a stream starts.
 */
#include "base/Error.h"
#include "base/FileNames.h"
#include "remote/FarCommand.h"
#include "remote/FarOperand.h"
#include "remote/FarStream.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <stop_token>
#include <thread>

namespace {

// Stands in for ssh: skips the options and the login, then hands the far command to a
// shell, as sshd hands it to the far user's shell.
const QByteArray StubSsh = R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in -o|-p|-i|-l|-F) shift 2 ;; -*) shift ;; *) break ;; esac
done
shift
exec sh -c "$*"
)";

// Closes the file before making it executable, since a system may refuse to run a file still open
// for writing. A failed QVERIFY here leaves only this helper; the caller goes on.
void writeScript(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The line after which output counts as manifest. The stub commands below spell it out again, so a
// change here must be made there too.
const std::string Greeting = "PAIRVIEW-MANIFEST 1";

// Outcome of one stream. Both fields can be filled at once: a manifest cut off midway keeps the
// part that arrived next to the error.
struct Streamed {
    QByteArray manifest;
    QString error;
};

// Streams a far side through the stub ssh; remote is what the far shell runs.
Streamed stream(const QString& stubSsh, const QString& remote,
                const QString& path = QStringLiteral("x")) {
    // The dereference needs no check: the first colon ends the host, so whatever path follows
    // "far.example:" still parses as a far operand.
    const FarLocation far = *parseFarOperand(QStringLiteral("far.example:") + path);
    FarOptions options;
    options.ssh = stubSsh;
    options.remotePairview = remote;
    Streamed s;
    try {
        // Construction, callback and finish() all sit inside the try, so trouble from starting
        // ssh, from the consumer or from the far side's end lands in the same error field. The
        // callback throws before it appends, which is why the garbled row expects an empty
        // manifest.
        FarStream stream(far, farCommand(far, options, {}), Greeting, [&s](std::string_view chunk) {
            if (chunk.find("garbled") != std::string_view::npos)
                throw PairviewError(QStringLiteral("Garbled line"));
            // A string_view need not end in a null byte, so the length goes along.
            s.manifest.append(chunk.data(), qsizetype(chunk.size()));
        });
        stream.finish();
    } catch (const PairviewError& e) {
        s.error = e.message();
    }
    return s;
}

} // namespace

class TestRemote : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Path of the stub that runs the far command, set once in initTestCase. The data function of
    // streamOutcome builds the same path from dir_.
    QString stubSsh_;

private Q_SLOTS:
    void initTestCase() {
        stubSsh_ = dir_.filePath(QStringLiteral("ssh"));
        writeScript(stubSsh_, StubSsh);
        // Status 255 is how ssh reports its own failure, as distinct from the far program's
        // status. Here its standard error carries the reason, which must reach the user unchanged.
        writeScript(dir_.filePath(QStringLiteral("ssh-refused")),
                    "#!/bin/sh\necho 'ssh: connect to host far.example port 22: Connection "
                    "refused' >&2\nexit 255\n");
        // The same status with nothing on standard error, so the message has to be made up on this
        // side.
        writeScript(dir_.filePath(QStringLiteral("ssh-silent")), "#!/bin/sh\nexit 255\n");
        // What ssh does when a signal ends the far program: no word, status 255.
        writeScript(dir_.filePath(QStringLiteral("ssh-cut")),
                    "#!/bin/sh\necho PAIRVIEW-MANIFEST 1\necho part\nexit 255\n");
    }

    void farOperand_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("far");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::newRow("host") << "backup:photos" << true << "backup"
                              << "backup"
                              << "photos";
        QTest::newRow("user") << "me@nas.lan:/srv/a:b" << true << "me@nas.lan"
                              << "nas.lan"
                              << "/srv/a:b";
        QTest::newRow("home") << "nas:" << true << "nas"
                              << "nas"
                              << "";
        // Colons inside the brackets do not end the host. The login keeps the brackets, the host
        // loses them.
        QTest::newRow("bracketed") << "me@[fe80::1]:x" << true << "me@[fe80::1]"
                                   << "fe80::1"
                                   << "x";
        // An @ after the colon belongs to the path and makes no user.
        QTest::newRow("at in path") << "nas:a@b" << true << "nas"
                                    << "nas"
                                    << "a@b";
        // The way to name a local folder with a colon in it: the slash comes first.
        QTest::newRow("dot slash") << "./a:b" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("absolute") << "/x:y" << false << ""
                                  << ""
                                  << "";
        QTest::newRow("slash first") << "a/b:c" << false << ""
                                     << ""
                                     << "";
        QTest::newRow("no colon") << "photos" << false << ""
                                  << ""
                                  << "";
        QTest::newRow("leading colon") << ":x" << false << ""
                                       << ""
                                       << "";
        QTest::newRow("no host") << "me@:x" << false << ""
                                 << ""
                                 << "";
    }
    void farOperand() {
        QFETCH(QString, text);
        QFETCH(bool, far);
        const std::optional<FarLocation> location = parseFarOperand(text);
        QCOMPARE(location.has_value(), far);
        // A local operand has no location to look into, so its other columns stay empty and
        // unread.
        if (!far) return;
        QTEST(location->login, "login");
        QTEST(location->host, "host");
        QTEST(location->path, "path");
    }

    // The command as ssh receives it: its words first, then ours, the login, and one far
    // command line carrying the selection, reading from the disk and the digest.
    void farCommandWords() {
        const FarLocation far = *parseFarOperand(QStringLiteral("me@nas:~/backup/photos"));
        FarOptions options;
        // The quotes group words as in a shell: '/keys/my key' must come out as one word without
        // its quotes.
        options.ssh = QStringLiteral("ssh -p 2222 -i '/keys/my key'");
        options.remotePairview = QStringLiteral("/opt/pairview/bin/pairview");
        options.digest = QStringLiteral("sha256");
        const Selection selection{SelectionMode::Exclusion, QStringLiteral(".bak, .old"), true,
                                  true, true};
        // The far command line is a single word. The exclusion is quoted for the far shell because
        // of its space, "--" keeps a path that starts with a dash from being read as an option,
        // and "~/" is dropped, as a relative path already starts from the far home.
        const std::vector<QByteArray> expected{
            "ssh",
            "-T",
            "-o",
            "BatchMode=yes",
            "-p",
            "2222",
            "-i",
            "/keys/my key",
            "me@nas",
            "/opt/pairview/bin/pairview --manifest --greeting '--exclude=.bak, .old' "
            "--every-folder --skip-hidden --from-disk --digest=sha256 -- backup/photos"};
        QCOMPARE(farCommand(far, options, selection), expected);
        // Back to the defaults: plain ssh, pairview found by the far shell, the xxh128 digest. An
        // empty selection adds no options, and the empty path of "nas:" becomes ".".
        options = {};
        const std::vector<QByteArray> plain{
            "ssh",           "-T",  "-o",
            "BatchMode=yes", "nas", "pairview --manifest --greeting --digest=xxh128 -- ."};
        QCOMPARE(farCommand(*parseFarOperand(QStringLiteral("nas:")), options, {}), plain);
    }

    void refusedCommands_data() {
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("ssh");
        QTest::addColumn<QString>("error");
        // The operand parses as far, with all before the colon as login. farCommand has to refuse
        // it, since ssh would take a leading dash for an option.
        QTest::newRow("dash login") << "-oProxyCommand=touch x:y"
                                    << ""
                                    << "Invalid host name: -oProxyCommand=touch x";
        QTest::newRow("open quote") << "nas:x"
                                    << "ssh -i 'key"
                                    << "The ssh command ssh -i 'key has an unterminated quote";
        // Blanks alone split into no words, which leaves no program to run.
        QTest::newRow("empty ssh") << "nas:x"
                                   << "  "
                                   << "The ssh command is empty";
    }
    // The operands here must parse as far, because the result is dereferenced unchecked; the
    // refusal under test comes from farCommand.
    void refusedCommands() {
        QFETCH(QString, operand);
        QFETCH(QString, ssh);
        FarOptions options;
        options.ssh = ssh;
        try {
            farCommand(*parseFarOperand(operand), options, {});
            QFAIL("no error");
        } catch (const PairviewError& e) {
            QTEST(e.message(), "error");
        }
    }

    // Whatever the far path holds reaches the far program as one argument through the far
    // shell, and nothing in it runs there.
    void farPathIsOneArgument_data() {
        QTest::addColumn<QByteArray>("path");
        // Empty means that the path must arrive unchanged; only the home row expects something
        // else.
        QTest::addColumn<QByteArray>("arrives");
        // A file that appears only if the far shell runs part of a path. It is not removed between
        // rows, so one row that creates it makes the later ones fail too.
        const QByteArray marker = dir_.filePath(QStringLiteral("marker")).toUtf8();
        QTest::newRow("substitution") << "a$(touch " + marker + ")" << QByteArray();
        QTest::newRow("backquotes") << "a`touch " + marker + "`" << QByteArray();
        QTest::newRow("semicolon") << "a; touch " + marker << QByteArray();
        QTest::newRow("quotes") << QByteArray("it's \"x\"") << QByteArray();
        QTest::newRow("newline") << "a\ntouch " + marker << QByteArray();
        QTest::newRow("glob and tilde") << QByteArray("* ~root {a,b} $HOME") << QByteArray();
        // A lone 0xE9 byte is not valid UTF-8. It has to survive the way through QString and come
        // out as the same byte.
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9 \\") << QByteArray();
        // A quoted tilde would not be expanded by the far shell, so "~/" is cut off before
        // quoting.
        QTest::newRow("home") << QByteArray("~/a b") << QByteArray("a b");
    }
    void farPathIsOneArgument() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, arrives);
        if (arrives.isEmpty()) arrives = path;
        const QString marker = dir_.filePath(QStringLiteral("marker"));
        const QString args = dir_.filePath(QStringLiteral("args"));
        // The far "program" prints its last argument after the greeting.
        const QString remote = QStringLiteral(
            "f() { echo PAIRVIEW-MANIFEST 1; for a; do :; done; printf %s \"$a\"; }; f");
        // farCommand appends its options and the quoted path to the call of f, whose empty loop
        // leaves the last argument in a. printf adds no line end, so the manifest is exactly the
        // path's bytes.
        const Streamed s = stream(stubSsh_, remote, FileNames::decode(path.toStdString()));
        QCOMPARE(s.error, QString());
        QCOMPARE(s.manifest, arrives);
        QVERIFY(!QFile::exists(marker));
    }

    // Before the greeting anything may come; after the far side ends, its status and its
    // standard error tell the trouble.
    void streamOutcome_data() {
        QTest::addColumn<QString>("ssh");
        // The options and the path are appended to this text. The closing ":" takes them as
        // arguments and ignores them, so the commands before it run as written.
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("error");
        const QString stub = dir_.filePath(QStringLiteral("ssh"));
        QTest::newRow("greeting") << stub << "printf 'PAIRVIEW-MANIFEST 1\\n#mtree\\n'; :"
                                  << QByteArray("#mtree\n") << "";
        // The greeting's word without a version is passed over like any other banner line; it is
        // not taken for another version.
        QTest::newRow("banner") << stub
                                << "echo Welcome; echo PAIRVIEW-MANIFEST; "
                                   "printf 'PAIRVIEW-MANIFEST 1\\n#mtree\\n'; :"
                                << QByteArray("#mtree\n") << "";
        QTest::newRow("other version")
            << stub << "echo PAIRVIEW-MANIFEST 2; :" << QByteArray()
            << "The pairview on far.example writes another manifest version "
               "(PAIRVIEW-MANIFEST 2); this one reads PAIRVIEW-MANIFEST 1";
        QTest::newRow("no greeting")
            << stub << "echo hello; :" << QByteArray() << "No manifest came from far.example";
        // The far shell itself reports a missing command, by status 127, and the message turns
        // that into a hint about the option.
        QTest::newRow("not found") << stub << "/nonexistent/pairview" << QByteArray()
                                   << "pairview was not found on far.example; name it with "
                                      "--remote-pairview";
        // The host goes in before the closing full stop of the far side's own message.
        QTest::newRow("far trouble")
            << stub << "echo \"Folder '/x' doesn't exist.\" >&2; exit 2; :" << QByteArray()
            << "Folder '/x' doesn't exist on far.example.";
        QTest::newRow("far trouble, no text") << stub << "exit 3; :" << QByteArray()
                                              << "The pairview on far.example failed with status 3";
        // The stub uses exec, so $$ is the very process that the stream started, and it dies by a
        // signal. As the greeting had come, this counts as a cut-off manifest, and "part" is kept.
        QTest::newRow("cut off") << stub << "echo PAIRVIEW-MANIFEST 1; echo part; kill -9 $$; :"
                                 << QByteArray("part\n")
                                 << "The manifest from far.example was cut off";
        // The sleep outlasts the 20 seconds that streamOutcome allows, so the row passes only if
        // the consumer's error ends the far side early.
        QTest::newRow("garbled") << stub << "printf 'PAIRVIEW-MANIFEST 1\\ngarbled\\n'; sleep 30; :"
                                 << QByteArray() << "Garbled line";
        QTest::newRow("ssh fails")
            << dir_.filePath(QStringLiteral("ssh-refused")) << "pairview" << QByteArray()
            << "ssh: connect to host far.example port 22: Connection refused";
        QTest::newRow("ssh silent") << dir_.filePath(QStringLiteral("ssh-silent")) << "pairview"
                                    << QByteArray() << "ssh could not reach far.example";
        // Status 255 again, but after the greeting: the connection had worked, so the message
        // speaks of a cut-off manifest and not of an unreachable host.
        QTest::newRow("far side killed")
            << dir_.filePath(QStringLiteral("ssh-cut")) << "pairview" << QByteArray("part\n")
            << "The manifest from far.example was cut off";
        QTest::newRow("no ssh") << "/nonexistent/ssh"
                                << "pairview" << QByteArray()
                                << "Cannot run /nonexistent/ssh. No such file or directory";
    }
    void streamOutcome() {
        QFETCH(QString, ssh);
        QFETCH(QString, remote);
        QElapsedTimer clock;
        clock.start();
        const Streamed s = stream(ssh, remote);
        QTEST(s.error, "error");
        QTEST(s.manifest, "manifest");
        QVERIFY(clock.elapsed() < 20000); // a consumer's error stops the far side at once
    }

    // A stop ends the far side at once, however busy, and leaves no process behind: its
    // own, or the run's one stop asked for on another thread.
    void stopEndsTheChild_data() {
        QTest::addColumn<bool>("byToken");
        QTest::newRow("stop()") << false;
        QTest::newRow("the run's stop") << true;
    }
    void stopEndsTheChild() {
        QFETCH(bool, byToken);
        std::stop_source run;
        const QString pidFile = dir_.filePath(QStringLiteral("pid"));
        const FarLocation far = *parseFarOperand(QStringLiteral("far.example:x"));
        FarOptions options;
        options.ssh = stubSsh_;
        // The pid is written before the greeting, so it is there once data arrives. exec lets
        // sleep take over the shell's process, so the pid stays right, and the appended options
        // are never reached.
        options.remotePairview =
            QStringLiteral("echo $$ > %1; echo PAIRVIEW-MANIFEST 1; echo go; exec sleep 60;")
                .arg(pidFile);
        // Atomic, so that the callback may set it from another thread while the test polls it.
        std::atomic<bool> arrived{false};
        FarStream stream(
            far, farCommand(far, options, {}), Greeting,
            [&arrived](std::string_view) { arrived = true; }, run.get_token());
        // Stopping only after data has come makes sure that a running far side is stopped, not one
        // still starting.
        QTRY_VERIFY_WITH_TIMEOUT(arrived, 10000);
        QElapsedTimer clock;
        clock.start();
        // The join puts the request before the wait below; request_stop() runs the registered stop
        // callbacks on the thread that asks.
        if (byToken)
            std::thread([&run] { run.request_stop(); }).join();
        else
            stream.stop();
        QVERIFY(stream.waitFor(5000));
        stream.finish(); // no error after a stop
        // Far below the 60 seconds of the sleep, so the child cannot have ended by itself.
        QVERIFY(clock.elapsed() < 2000);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t pid = f.readAll().trimmed().toInt();
        // Unreadable text converts to 0, and kill() with pid 0 would address the test's own
        // process group.
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and only asks whether the process exists. An ended child that
        // nobody has waited for still exists, so ESRCH shows that it was reaped as well.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRemote)
#include "test_remote.moc"
