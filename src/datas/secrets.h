// Whether an option's value is a secret (an access token, an object-storage secret key): what
// a submission carries under such a name is masked wherever it is logged or shown, by the
// client and by the local service alike. The option rows say which ones are.
#pragma once

#include "datas/options.h"
