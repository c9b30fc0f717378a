// Who may publish and receive a stream is the platform's decision: clients that try anyway are refused.
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

using namespace mediatest;
