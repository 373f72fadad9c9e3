#pragma once

// mpirun binds each rank to one core when a job has two ranks or fewer (to a socket
// above), a policy made for ranks of one thread each. A rank here is many threads that
// mostly wait on storage: bound to one core it keeps about half a core busy. Where the
// binding is mpirun's default, not one asked for (--bind-to, --map-by, --cpus-per-proc),
// the rank takes back the cores of the process that launched it (mpirun or its daemon,
// which a batch system's allocation bounds).
void widenDefaultBinding();
