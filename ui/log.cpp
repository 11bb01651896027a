/*
 * Defines the toolkit's debug logging category declared in ui/log.h.
 */
#include "ui/log.h"

Q_LOGGING_CATEGORY(lcUi, "reelvane.ui")
