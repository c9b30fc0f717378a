/*
 * Provides the single process-wide session event object that windows connect to.
 */
#include "SessionEvents.h"

TSessionEvents &TSessionEvents::Instance()
{
    static TSessionEvents events;
    return events;
}
