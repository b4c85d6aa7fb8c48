/*
 * Hands the command line to the launcher unchanged and returns its status.
 */
#include "launcher/launcher.h"

int main(int argc, char** argv) { return qdlaunch::Main(argc, argv); }
