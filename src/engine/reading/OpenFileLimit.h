#pragma once

// A deep folder chain keeps one folder handle open per level on each side: the soft
// limit on open files is raised to the hard one.
void raiseOpenFileLimit();
