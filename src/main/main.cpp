// Process entry; the start-up sequence lives in main/startup.
#include "main/startup.hpp"

int main(int argc, char** argv) { return vam::run_application(argc, argv); }
