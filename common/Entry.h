#pragma once
// Every program of the project starts here. On Windows argc/argv are not
// passed: the process reads its own UTF-16 command line.
int VelmorMain(int argc, char** argv);
