// private_ptys.h: pseudo-terminals numbered for one test alone.
//
// The kernel gives a new pty the lowest free number of its devpts instance, and every
// program on the machine shares that instance: whether a device that was let go and is
// started again gets its old /dev/pts/N would depend on what else runs. UsePrivatePtys
// moves the calling process into a mount namespace of its own with a fresh devpts on
// /dev/pts, so the ptys it and the processes it starts from then on make are numbered
// from 0, for this test alone. Without root it needs a user namespace, which the kernel
// grants only to a process that runs one thread: call it before starting any.
//
//     std::string why;
//     if (!UsePrivatePtys(&why))
//         GTEST_SKIP() << why;
#pragma once

#include <string>

bool UsePrivatePtys(std::string *why);
