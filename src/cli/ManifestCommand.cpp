/*
 * Gathers the folder, selection and options into one request, runs the manifest writer on it and
 * passes the text it produces to standard output or to a new file. write() does the work and
 * throws on trouble; run() turns what it throws into a message and an exit status. The two share
 * interrupt_, which the writer can ask about through the running hook and run() reads at the end.
 */
#include "cli/ManifestCommand.h"

#include "base/Error.h"
#include "base/ErrorText.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/NewFile.h"
#include "cli/CheckCommand.h"
#include "cli/Console.h"
#include "engine/manifest/ManifestWriter.h"
#include "report/HtmlReport.h"

#include <QFileDevice>
#include <unistd.h>

ManifestCommand::ManifestCommand(QString folder, CheckOptions selection, ManifestOptions options)
    : folder_(std::move(folder)), selection_(std::move(selection)), options_(std::move(options)) {}

int ManifestCommand::run() {
    try {
        write();
    } catch (const PairviewError& e) {
        Console::printError(withFullStop(e.message()));
        return CheckCommand::Trouble;
    } catch (const std::exception& e) {
        Console::printError(withFullStop(QString::fromLocal8Bit(e.what())));
        return CheckCommand::Trouble;
    }
    // Reached only when write() did not throw, so an error met during an interrupt still ends as
    // Trouble.
    return interrupt_.raised() ? CheckCommand::Interrupted : CheckCommand::Identical;
}

void ManifestCommand::write() {
    ManifestRequest request;
    request.folder = folder_;
    request.selection = {selection_.mode, selection_.extensions,  selection_.skipHidden,
                         false,           selection_.everyFolder, selection_.fields};
    // Throws before the writer exists, so a bad selection leaves the output untouched.
    validateSelection(request.selection);
    request.digest = options_.digest;
    request.greeting = options_.greeting;
    request.fromDisk = selection_.fromDisk;
    RunHooks hooks;
    hooks.running = [this] { return !interrupt_.raised(); };
    ManifestWriter writer(std::move(request), std::move(hooks));

    const auto put = [](int fd, std::string_view text) {
        if (const int error = FullIo::writeFully(fd, text.data(), text.size()))
            throw PairviewError(ioErrorMessage(error));
    };
    if (options_.outputFile.isEmpty()) {
        writer.write([&](std::string_view text) { put(STDOUT_FILENO, text); });
        return;
    }
    // Into a new file that takes the old one's place only when complete.
    saveNewFile(options_.outputFile, [&](QFileDevice& file) {
        return writer.write([&](std::string_view text) { put(file.handle(), text); });
    });
}
