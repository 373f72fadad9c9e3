/*
 * Lifts this process's cap on open descriptors; a failed call leaves it unchanged, unreported.
 */
#include "engine/reading/OpenFileLimit.h"

#include <sys/resource.h>

void raiseOpenFileLimit() {
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        // Going up to rlim_max needs no privilege.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}
