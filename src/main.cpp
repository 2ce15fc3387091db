#include "app/Startup.h"

int main(int argc, char** argv) { Startup::Exit(Startup::_Main(argc, argv)); }
