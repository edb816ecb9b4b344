/*
 * Passes the process arguments to runHost and exits with its code.
 */
#include "host_entry.h"

int main(int argc, char** argv) {
    return zelvora::host::runHost(argc, argv);
}
