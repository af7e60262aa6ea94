// Where the transfer log goes unless told otherwise: the one place that names it.
#pragma once

// In the current folder, as the dialog has always written it.
inline constexpr const char* TRANSFER_LOG_NAME = "HidLog.txt";
