#include "session/KGSessionLiveMetrics.h"
