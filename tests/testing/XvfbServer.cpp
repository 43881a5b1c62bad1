// The server itself is the platform layer's XvfbProcess; this file keeps the harness's target list.
#include "testing/XvfbServer.h"
