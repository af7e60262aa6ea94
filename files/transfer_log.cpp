/*
 * The one definition of the log name the header declares.
 */
#include "files/transfer_log.h"

const char* const TRANSFER_LOG_NAME = "HidLog.txt";
