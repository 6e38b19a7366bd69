#include "report/report.h"
#include "textio/textio.h"
