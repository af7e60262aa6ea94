// Where the transfer log goes unless told otherwise.
#pragma once

// "HidLog.txt", in the current folder, as the dialog has always written it. The one place that
// names it is transfer_log.cpp.
extern const char* const TRANSFER_LOG_NAME;
