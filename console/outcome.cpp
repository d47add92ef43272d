// The services' one outcome code.
#include "console/text.h"

int service_outcome = OUTCOME_SUCCESS;
