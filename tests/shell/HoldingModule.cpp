// A library the leak-check test loads at run time. Like a driver that notes what it learnt of the
// machine, it keeps a block in a global and never frees it.
#include <cstdlib>

extern "C" {
void* holding_module_block = nullptr;

void holding_module_keep() {
    holding_module_block = std::realloc(holding_module_block, 128);
}
}
