/*
 * Reads Open MPI's launch variables and, where they show no binding that was asked for, gives this
 * process the launching process's cores if those are more.
 */
#include "mpi/RankCores.h"

#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace {
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}
} // namespace

void widenDefaultBinding() {
    const char* bound = std::getenv("OMPI_MCA_orte_bound_at_launch");
    if (!bound || std::strcmp(bound, "1") != 0) return;
    if (set("OMPI_MCA_hwloc_base_binding_policy") || set("OMPI_MCA_rmaps_base_mapping_policy") ||
        set("OMPI_MCA_rmaps_base_cpus_per_rank"))
        return;
    cpu_set_t own, launcher;
    CPU_ZERO(&own);
    CPU_ZERO(&launcher);
    if (sched_getaffinity(0, sizeof own, &own) != 0 ||
        sched_getaffinity(getppid(), sizeof launcher, &launcher) != 0)
        return;
    // Threads started later inherit this mask, so the call belongs before they start.
    if (CPU_COUNT(&launcher) > CPU_COUNT(&own)) sched_setaffinity(0, sizeof launcher, &launcher);
}
