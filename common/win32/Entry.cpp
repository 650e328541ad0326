/*
 * The Windows console entry point passes no arguments, because the Windows ReadProcessInfo ignores
 * them and reads the command line itself.
 */
#include "common/Entry.h"

int wmain(int, wchar_t**) { return VelmorMain(0, nullptr); }
