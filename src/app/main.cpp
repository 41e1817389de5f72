/*
 * Starts the program by handing control straight to `run`.
 */
#include "app/run.h"

int main() { velmora::run(); }
