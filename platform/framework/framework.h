// The dialog framework in one include: application, windows, dialogs, message maps, the file
// chooser and painting.
#pragma once

#include "platform/framework/cmd_target.h"
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/message_map.h"
#include "platform/framework/paint_dc.h"
#include "platform/framework/rect.h"
#include "platform/framework/win_app.h"
#include "platform/framework/window_api.h"
#include "platform/framework/wnd.h"
