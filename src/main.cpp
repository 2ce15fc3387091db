/*
 * Fills the startup options, then hands the result of _Main to Exit.
 */
#include "app/Startup.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    Startup::Options options;
    options.requireResources = true;
    // Set but empty counts too.
    options.quitWhenStarted = qEnvironmentVariableIsSet("VELUTRA_QUIT_WHEN_STARTED");
    Startup::Exit(Startup::_Main(argc, argv, options));
}
