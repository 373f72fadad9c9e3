#pragma once

#include <string>
#include <sys/types.h>

// The names this system gives a user's or a group's number; empty for none.
std::string systemUserName(uid_t uid);
std::string systemGroupName(gid_t gid);
