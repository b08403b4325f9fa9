#include "tracelog.h"

bool TraceLog::append(const TraceRecord &)
{
    return false;
}
