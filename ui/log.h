#pragma once

#include <QLoggingCategory>

// The toolkit's debug log category ("reelvane.ui").
Q_DECLARE_LOGGING_CATEGORY(lcUi)
