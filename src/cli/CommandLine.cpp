/*
 * Turns the program's arguments into one CommandLine value and carries out the commands that need
 * no window. Parsing goes through the arguments once, checks each option against a table and
 * stores its value, and judges combinations of options and the number of folders only after the
 * last argument. A mistake becomes a Usage action with its message instead of being printed, so
 * parsing has no output of its own. runWithoutWindow then acts on the value: it prints a text
 * itself, or sets up a QCoreApplication and hands the folders and choices to the check or the
 * manifest command.
 */
#include "cli/CommandLine.h"

#include "base/FileNames.h"
#include "cli/CheckCommand.h"
#include "cli/Console.h"
#include "cli/ManifestCommand.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Nothing refuses a "=value"; Value takes it from behind the "=" or, without one, from the next
// argument.
enum class Takes { Nothing, Value };

// Which command an option belongs to.
enum Works : unsigned { WithCheck = 1, WithManifest = 2 };

// One row of the option table. The field works is a mask of Works bits: an option with both bits
// fits either command, one with a single bit is refused with the other command, and none is
// accepted without a command.
struct Option {
    const char* name;
    Takes takes;
    unsigned works;
};

// "90m", "2h", "1h30m", "45s", "1d"; a bare number is seconds. 0 when it is none of these.
qint64 durationMs(const QString& text) {
    // Compiled once, on the first call. The units must come in the order d, h, m, s, so "1h30m"
    // matches and "30m1h" does not. The last group's "s" is optional, which makes "1h30" one hour
    // and 30 seconds.
    static const QRegularExpression form(
        QStringLiteral("^(?:(\\d+)d)?(?:(\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    // Every part of the pattern is optional, so an empty text would match it; it is turned away by
    // its own test.
    if (text.isEmpty() || !m.hasMatch()) return 0;
    // Milliseconds per unit, in the order of the pattern's groups: unit[i] belongs to group i + 1.
    // "1h30m" gives 1 * 3600000 + 30 * 60000 = 5400000.
    constexpr qint64 unit[] = {86400000, 3600000, 60000, 1000};
    qint64 ms = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = true;
        const qint64 n = m.captured(i + 1).isEmpty() ? 0 : m.captured(i + 1).toLongLong(&ok);
        // ok is false when the digits do not fit a qint64. The cap keeps the sum from overflowing:
        // even 100000000 days are 8.64e15 ms, far below the limit of about 9.2e18.
        if (!ok || n > 100000000) return 0;
        ms += n * unit[i];
    }
    return ms;
}

// The options besides --help, --version, --check and --manifest, which the parser handles before
// it looks here. A new option needs a row here and a branch in parseCommandLine: with the row
// alone it would be accepted and have no effect.
constexpr Option CommandOptions[] = {
    {"--include", Takes::Value, WithCheck | WithManifest},
    {"--exclude", Takes::Value, WithCheck | WithManifest},
    {"--skip-hidden", Takes::Nothing, WithCheck | WithManifest},
    {"--every-folder", Takes::Nothing, WithCheck | WithManifest},
    {"--report", Takes::Value, WithCheck},
    {"--json", Takes::Nothing, WithCheck},
    {"--quiet", Takes::Nothing, WithCheck},
    {"--from-disk", Takes::Nothing, WithCheck | WithManifest},
    {"--digest", Takes::Value, WithCheck | WithManifest},
    {"--ssh", Takes::Value, WithCheck},
    {"--remote-pairview", Takes::Value, WithCheck},
    {"--checkpoint", Takes::Value, WithCheck},
    {"--time-limit", Takes::Value, WithCheck},
    {"--compare", Takes::Value, WithCheck | WithManifest},
    {"--mtime-tolerance", Takes::Value, WithCheck},
    {"--output", Takes::Value, WithManifest},
    {"--greeting", Takes::Nothing, WithManifest}, // for a far reader; not in the help
};

// Starts from a fresh CommandLine, so folders and options read before a --help or an error do not
// reach the caller.
CommandLine only(CommandLine::Action action, const QString& error = {}) {
    CommandLine c;
    c.action = action;
    c.error = error;
    return c;
}

CommandLine usageError(const QString& error) {
    return only(CommandLine::Action::Usage, error);
}

} // namespace

// The loop reports the first mistake it meets in argument order; whatever depends on the whole
// line waits until after it, because --check or --manifest may stand behind the options that need
// them. For a manifest, the selection and the fields still land in c.check, and only what is the
// manifest's own goes to c.manifest.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine c;
    bool check = false, manifest = false, operandsOnly = false;
    // The first option of all, the first that needs --check, and the first that needs
    // --manifest.
    QString firstOption, checkOnly, manifestOnly;
    // Goes with firstOption: says which command the message should name when neither was given.
    bool firstForManifestOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A lone "-" and an empty argument count as folders. After "--" everything does, so a
        // folder whose name begins with a dash can be given.
        if (operandsOnly || arg == u'-' || !arg.startsWith(u'-')) {
            c.folders << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            operandsOnly = true;
            continue;
        }
        // The short forms become their long names here, so the table, the branches below and the
        // error messages know only the long ones.
        QString name = arg == QStringLiteral("-q")   ? QStringLiteral("--quiet")
                       : arg == QStringLiteral("-o") ? QStringLiteral("--output")
                                                     : arg,
                value;
        bool hasValue = false;
        // Splits at the first "=", so "--report=a=b.html" has the value "a=b.html". With eq > 2 at
        // least one character must stand between the dashes and the "=". Short options are not
        // split: "-o=x" stays whole and is refused as invalid.
        if (const qsizetype eq = arg.indexOf(u'=');
            arg.startsWith(QStringLiteral("--")) && eq > 2) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        // Help and version win over whatever follows them, since the rest is not looked at; a
        // mistake before them has already returned.
        if (name == QStringLiteral("--help")) return only(CommandLine::Action::Help);
        if (name == QStringLiteral("--version")) return only(CommandLine::Action::Version);
        if (name == QStringLiteral("--check")) {
            if (hasValue)
                return usageError(QStringLiteral("option '--check' doesn't allow an argument"));
            check = true;
            continue;
        }
        if (name == QStringLiteral("--manifest")) {
            if (hasValue)
                return usageError(QStringLiteral("option '--manifest' doesn't allow an argument"));
            manifest = true;
            continue;
        }
        // Names must match in full; an abbreviation such as "--incl" is not found.
        const Option* option = nullptr;
        for (const Option& o : CommandOptions)
            if (name == QLatin1String(o.name)) option = &o;
        if (!option) {
            // A long option is quoted as typed, with its value; a short one without its dash, so
            // "-x" is reported as 'x'.
            return usageError(arg.startsWith(QStringLiteral("--"))
                                  ? QStringLiteral("unrecognized option '%1'").arg(arg)
                                  : QStringLiteral("invalid option -- '%1'").arg(arg.mid(1)));
        }
        if (option->takes == Takes::Nothing && hasValue)
            return usageError(QStringLiteral("option '%1' doesn't allow an argument").arg(name));
        if (option->takes == Takes::Value && !hasValue) {
            if (i + 1 == arguments.size())
                return usageError(QStringLiteral("option '%1' requires an argument").arg(name));
            // Takes the next argument whatever it looks like, even one with a leading dash:
            // "--include --json" makes "--json" the list. The increment keeps the loop from
            // reading it again as an option.
            value = arguments[++i];
        }
        // Remembered for the case that neither --check nor --manifest turns up: the message then
        // names this option and the command it needs. "pairview --quiet" is told that '--quiet'
        // works only with '--check'.
        if (firstOption.isEmpty()) {
            firstOption = name;
            firstForManifestOnly = !(option->works & WithCheck);
        }
        // Only the first misfit for each command is kept, for the message. It cannot be refused
        // here, as the command itself may come later in the line.
        if (!(option->works & WithManifest) && checkOnly.isEmpty()) checkOnly = name;
        if (!(option->works & WithCheck) && manifestOnly.isEmpty()) manifestOnly = name;
        CheckOptions& o = c.check;
        if (name == QStringLiteral("--include") || name == QStringLiteral("--exclude")) {
            const SelectionMode mode = name == QStringLiteral("--include")
                                           ? SelectionMode::Inclusion
                                           : SelectionMode::Exclusion;
            // The mode doubles as the record of which list option came first, so a second one of
            // the other kind is caught here and a repeated one of the same kind passes.
            if (o.mode != SelectionMode::AllFiles && o.mode != mode)
                return usageError(
                    QStringLiteral("options '--include' and '--exclude' exclude each other"));
            // A repeated option adds its items to the list.
            o.extensions = o.mode == mode ? o.extensions + u',' + value : value;
            o.mode = mode;
        } else if (name == QStringLiteral("--skip-hidden")) {
            o.skipHidden = true;
        } else if (name == QStringLiteral("--every-folder")) {
            o.everyFolder = true;
        } else if (name == QStringLiteral("--from-disk")) {
            o.fromDisk = true;
        } else if (name == QStringLiteral("--report")) {
            o.reportFile = value;
        } else if (name == QStringLiteral("--json")) {
            o.json = true;
        } else if (name == QStringLiteral("--quiet")) {
            o.quiet = true;
        } else if (name == QStringLiteral("--ssh")) {
            o.ssh = value;
        } else if (name == QStringLiteral("--remote-pairview")) {
            o.remotePairview = value;
        } else if (name == QStringLiteral("--digest")) {
            // The choice is kept twice: as a DigestKind for a manifest written here, and below as
            // text. The text stays empty unless the option is given, which lets a far side have a
            // default (xxh128) other than the manifest's (sha256).
            if (value == QStringLiteral("sha256"))
                c.manifest.digest = DigestKind::Sha256;
            else if (value == QStringLiteral("xxh128"))
                c.manifest.digest = DigestKind::Xxh128;
            else
                return usageError(QStringLiteral("invalid argument '%1' for '--digest'; valid "
                                                 "arguments are 'sha256' and 'xxh128'")
                                      .arg(value));
            o.digest = value; // for a far side
        } else if (name == QStringLiteral("--checkpoint")) {
            if (value.isEmpty())
                return usageError(QStringLiteral("option '--checkpoint' needs a file name"));
            o.checkpoint = value;
        } else if (name == QStringLiteral("--time-limit")) {
            o.timeLimitMs = durationMs(value);
            // durationMs answers 0 for a malformed text, and "0s" gives 0 too, so both are
            // refused. A stored 0 therefore means that no limit was asked for.
            if (o.timeLimitMs <= 0)
                return usageError(QStringLiteral("invalid argument '%1' for '--time-limit'; "
                                                 "give a number with s, m, h or d (90m, 2h)")
                                      .arg(value));
        } else if (name == QStringLiteral("--compare")) {
            QString unknown;
            const std::optional<unsigned> fields = FieldNames::parse(value, &unknown);
            // A blank list is refused even where the parser accepts it. The message quotes the
            // whole value in that case, and otherwise the name that was not recognized.
            if (!fields || value.trimmed().isEmpty())
                return usageError(QStringLiteral("invalid argument '%1' for '--compare'; valid "
                                                 "arguments are a comma list of mode, owner, "
                                                 "mtime, links, hardlinks, xattrs, acl, holes, "
                                                 "or all")
                                      .arg(fields ? value : unknown));
            // Adds to the earlier fields: "--compare=mode --compare=mtime" asks for both.
            o.fields.fields |= *fields;
        } else if (name == QStringLiteral("--mtime-tolerance")) {
            const std::optional<std::int64_t> ns = FieldNames::parseDuration(value);
            if (!ns)
                return usageError(QStringLiteral("invalid argument '%1' for '--mtime-tolerance'; "
                                                 "give a duration (2s, 10ms)")
                                      .arg(value));
            o.fields.mtimeToleranceNs = *ns;
        } else if (name == QStringLiteral("--output")) {
            c.manifest.outputFile = value;
        } else if (name == QStringLiteral("--greeting")) {
            c.manifest.greeting = true;
        }
    }
    // From here on the order decides which of several mistakes is reported: a conflict of commands
    // first, then an option that does not fit the command, then the number of folders.
    if (check && manifest)
        return usageError(QStringLiteral("options '--check' and '--manifest' exclude each other"));
    if (manifest) {
        if (!checkOnly.isEmpty())
            return usageError(
                QStringLiteral("option '%1' works only with '--check'").arg(checkOnly));
        if (c.folders.isEmpty()) return usageError(QStringLiteral("missing operand"));
        if (c.folders.size() > 1)
            return usageError(QStringLiteral("extra operand '%1'").arg(c.folders[1]));
        c.action = CommandLine::Action::Manifest;
        return c;
    }
    // Without a command the window opens, and it takes no options. An option that fits both
    // commands is reported as needing '--check'.
    if (!check && !firstOption.isEmpty())
        return usageError(QStringLiteral("option '%1' works only with '%2'")
                              .arg(firstOption, firstForManifestOnly ? QStringLiteral("--manifest")
                                                                     : QStringLiteral("--check")));
    // Reached with an option only under --check, since the test above returns for an option
    // without a command.
    if (!manifestOnly.isEmpty())
        return usageError(
            QStringLiteral("option '%1' works only with '--manifest'").arg(manifestOnly));
    // The action is still Window, its default; none, one or two folders will do.
    if (!check) {
        if (c.folders.size() > 2)
            return usageError(QStringLiteral("extra operand '%1'").arg(c.folders[2]));
        return c;
    }
    if (c.folders.isEmpty()) return usageError(QStringLiteral("missing operand"));
    if (c.folders.size() == 1)
        return usageError(QStringLiteral("missing operand after '%1'").arg(c.folders[0]));
    if (c.folders.size() > 2)
        return usageError(QStringLiteral("extra operand '%1'").arg(c.folders[2]));
    c.action = CommandLine::Action::Check;
    return c;
}

CommandLine parseCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    // Begins at 1 because argv[0] is the program's name, which the other overload does not expect.
    for (int i = 1; i < argc; ++i)
        arguments << FileNames::decode(argv[i]);
    return parseCommandLine(arguments);
}

const ProgramTexts& pairviewTexts() {
    // Built on the first call and kept until the program ends, so the reference, also used as a
    // default argument, stays valid.
    static const ProgramTexts texts{
        QStringLiteral("pairview"),
        QStringLiteral("Usage: pairview [FOLDER1 [FOLDER2]]\n"
                       "  or:  pairview --check [OPTION]... FOLDER1 FOLDER2\n"
                       "  or:  pairview --manifest [OPTION]... FOLDER\n"),
        QStringLiteral(
            "Tell whether two folder structures are identical: the same names (ASCII letters\n"
            "in either case), the same kinds and the same file contents, byte for byte.\n"
            "\n"
            "Without --check, open the window with the folders given; with two folders the\n"
            "comparison starts at once. Either folder may be a manifest file instead, as\n"
            "--manifest writes it: the folder is then compared with what it held then, by\n"
            "digest.\n")};
    return texts;
}

QString usageText(const ProgramTexts& program) {
    return program.usage;
}

QString helpText(const ProgramTexts& program) {
    // The usage lines, the description and the manual page's name come from program; the list of
    // options between them is the same for every program that passes its texts.
    return program.usage + program.about +
           QStringLiteral(
               "\n"
               "      --check          compare without a window; print the log's lines and\n"
               "                         exit with the verdict\n"
               "      --include=LIST   only entries whose extension is in LIST take part\n"
               "      --exclude=LIST   entries whose extension is in LIST are left out\n"
               "      --every-folder   scan every folder: the list selects files only\n"
               "      --skip-hidden    leave out hidden entries (names that begin with a dot)\n"
               "      --from-disk      read every byte compared (or hashed for a manifest)\n"
               "                         from the storage, not from the cache; say how\n"
               "                         each folder was read\n"
               "      --report=FILE    write the HTML report of the findings to FILE\n"
               "      --json           print one JSON object per finding and a summary\n"
               "  -q, --quiet          print nothing; the exit status tells the verdict\n"
               "      --manifest       write the manifest of FOLDER (its tree with a digest of\n"
               "                         each file, as an mtree file) to standard output\n"
               "      --digest=NAME    the manifest's digest: sha256 (the default) or xxh128;\n"
               "                         a far side's: xxh128 (the default) or sha256\n"
               "      --ssh=COMMAND    reach a far side through COMMAND and its options\n"
               "                         (default: ssh)\n"
               "      --remote-pairview=PROGRAM  the pairview on the far side, as its shell\n"
               "                         reads it (default: pairview)\n"
               "      --checkpoint=FILE  record where the check is in FILE every few seconds;\n"
               "                         the same command again goes on from there\n"
               "      --time-limit=DURATION  stop after DURATION (90m, 2h) as Ctrl+C stops,\n"
               "                         keeping the checkpoint: exit status 2\n"
               "      --compare=FIELDS  compare these too, a comma list: mode, owner, mtime,\n"
               "                         links, hardlinks, xattrs, acl, holes, or all;\n"
               "                         with --manifest, the manifest records them\n"
               "      --mtime-tolerance=DURATION  modification times this far apart (2s)\n"
               "                         count as equal\n"
               "  -o, --output=FILE    write the manifest to FILE instead\n"
               "      --help           display this help and exit\n"
               "      --version        output version information and exit\n"
               "\n"
               "LIST is a comma list of extensions, each with its dot: \".bak,.old\". A folder\n"
               "is judged by its own name's extension, like a file.\n"
               "\n"
               "A FOLDER written [USER@]HOST:PATH is on another machine: pairview --manifest\n"
               "runs there through ssh and sends back names, kinds, sizes and digests; \"./a:b\"\n"
               "names a local folder.\n"
               "\n"
               "Exit status is 0 if the folders are identical (or the manifest was written),\n"
               "1 if they are not, 2 if trouble, 130 if interrupted.\n"
               "\n"
               "Full documentation: man ") +
           program.name + u'\n';
}

QString versionText(const ProgramTexts& program) {
    // The literals are joined by the preprocessor's string pasting, so PAIRVIEW_VERSION must be
    // defined as a quoted string.
    return program.name + QStringLiteral(" " PAIRVIEW_VERSION "\n");
}

// Meant for every action but Window: the switch lets that one through, and it would run as a
// check. Listing all the actions without a default lets the compiler warn when a new one is not
// handled.
int runWithoutWindow(const CommandLine& command, char* programPath, const ProgramTexts& program) {
    switch (command.action) {
    case CommandLine::Action::Help:
        // A text that could not be written, to a full disk for instance, counts as trouble and
        // gives 2.
        return Console::printOut(helpText(program)) ? 0 : 2;
    case CommandLine::Action::Version:
        return Console::printOut(versionText(program)) ? 0 : 2;
    case CommandLine::Action::Usage:
        Console::printError(
            command.error + u'\n' + usageText(program) +
            QStringLiteral("Try '%1 --help' for more information.\n").arg(program.name));
        return 2;
    case CommandLine::Action::Check:
    case CommandLine::Action::Manifest:
    case CommandLine::Action::Window:
        break;
    }
    // Qt sees only the program's path, so it cannot take one of the user's arguments for its own.
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both are
    // declared before it and outlive it.
    int argc = 1;
    char* argv[] = {programPath, nullptr};
    QCoreApplication app(argc, argv);
    // A manifest also gets command.check, which holds its selection and fields. The parser has
    // made sure of exactly one folder.
    if (command.action == CommandLine::Action::Manifest)
        return ManifestCommand(command.folders.value(0), command.check, command.manifest).run();
    CheckCommand check(command.folders, command.check);
    return check.run();
}
