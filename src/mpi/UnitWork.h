#pragma once

#include "mpi/Unit.h"

#include <QString>
#include <functional>
#include <optional>

// What every rank knows of the run: both folders as checked, the selection's filter and
// whether every byte is read from the storage.
struct UnitSides {
    QString folder1, folder2;
    ScanFilter filter;
    bool fromDisk = false;
};

// Does one unit with the engine's own streamed walk, the way a run of one process walks
// that part of the folders, and says what it found. running() is asked as a run asks its
// driver; nothing when it said no first. Trouble that ends the unit is in its result.
std::optional<UnitResult> doUnit(const Unit& unit, const UnitSides& sides,
                                 const std::function<bool()>& running);
