#pragma once

#include "remote/FarCommand.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

// The far side's manifest as it arrives: starts the far command (see farCommand), skips
// whatever comes before the greeting line (a login banner), and hands every later chunk
// of standard output to the consumer, on a thread of its own, so that the local side is
// scanned and hashed meanwhile. Standard error is kept for the messages of trouble.
// The destructor stops the child at once and leaves no process behind.
class FarStream {
public:
    // The consumer runs on the stream's thread; a PairviewError it raises ends the stream
    // and becomes its error.
    using Consumer = std::function<void(std::string_view chunk)>;

    // greeting is the line that comes first from the far program ("PAIRVIEW-MANIFEST 1");
    // a line of the same first word with another version is trouble. A stop requested
    // through stop (the run's one abort) stops the stream as stop() does. namedWhere tells
    // where the far program is named, for the message when it is not found.
    FarStream(FarLocation far, const std::vector<QByteArray>& command, std::string greeting,
              Consumer consumer, std::stop_token stop = {}, QString namedWhere = {});
    ~FarStream();
    FarStream(const FarStream&) = delete;
    FarStream& operator=(const FarStream&) = delete;

    // Stops the child at once, from any thread; the stream ends without an error.
    void stop();
    // True once the stream has ended, waiting up to timeoutMs for it.
    bool waitFor(int timeoutMs);
    // Waits for the end; raises PairviewError with the trouble (not after stop()).
    void finish();
    // Bytes of the manifest received so far (after the greeting).
    std::uint64_t bytes() const;

private:
    struct State;
    void read();

    FarLocation far_;
    QString namedWhere_;
    std::string greeting_;
    Consumer consumer_;
    std::unique_ptr<State> state_;
    std::thread thread_;
    // Last: it goes first, before what stop() touches.
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
};
