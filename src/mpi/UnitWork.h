#pragma once

#include "mpi/Ranges.h"
#include "mpi/Unit.h"

#include <QString>
#include <functional>
#include <optional>

class RunWait;

// What every rank knows of the run: both folders as checked, the selection's filter and
// whether every byte is read from the storage.
struct UnitSides {
    QString folder1, folder2;
    ScanFilter filter;
    bool fromDisk = false;
    int ranks = 1; // of the job
};

// Where a unit's walk hands a very large file pair to be compared by ranges on several ranks:
// ask() on the walk's thread, which wait hears of when the end comes, then answered() until
// it holds the end, or forget() when the walk goes without it.
class RangeShare {
public:
    virtual ~RangeShare() = default;
    virtual std::uint64_t ask(RangeAsk ask, RunWait& wait) = 0;
    virtual std::optional<RangeEnd> answered(std::uint64_t id) = 0;
    virtual void forget(std::uint64_t id) = 0;
};

// Does one unit with the engine's own streamed walk, the way a run of one process walks
// that part of the folders, and says what it found. running() is asked as a run asks its
// driver; nothing when it said no first. Trouble that ends the unit is in its result. Its
// very large file pairs go to share when there is one.
std::optional<UnitResult> doUnit(const Unit& unit, const UnitSides& sides,
                                 const std::function<bool()>& running, RangeShare* share = nullptr);
