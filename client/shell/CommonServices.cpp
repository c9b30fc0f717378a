#include "CommonServices.h"
